#pragma once

#include <cstdint>
#include <set>
#include <stdexcept>
#include <vector>

namespace harvo::server {

// Value rules both warehouse engines apply alike.

// Identifiers in request order with repeats dropped: an item listed twice is
// still one item.
inline std::vector<std::int64_t> Distinct(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> result;
    std::set<std::int64_t> seen;
    for (const std::int64_t id : ids) {
        if (seen.insert(id).second) {
            result.push_back(id);
        }
    }
    return result;
}

// Stock arithmetic that fails the request instead of wrapping around. The
// limits keep request quantities far from the edge; a warehouse filled with
// larger numbers by other means still never yields a wrong sum.
inline std::int64_t CheckedSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw std::overflow_error("stock quantity out of range");
    }
    return sum;
}

} // namespace harvo::server
