#include "server/warehouse/no_wait_scope.h"

namespace harvo::server {

namespace {
thread_local int t_depth = 0;
} // namespace

NoWaitScope::NoWaitScope() {
    ++t_depth;
}

NoWaitScope::~NoWaitScope() {
    --t_depth;
}

bool NoWaitScope::Active() {
    return t_depth > 0;
}

} // namespace harvo::server
