#pragma once

#include "shell/document/dialog_host.h"

namespace harvo {

// Shows the busy cursor for the lifetime of the scope, on every exit path.
class BusyScope final {
public:
    explicit BusyScope(IDialogHost& host) : m_host(host) { m_host.BeginBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope() { m_host.EndBusy(); }

private:
    IDialogHost& m_host;
};

} // namespace harvo
