#pragma once

#include <cstdint>

#include <curl/curl.h>

namespace harvo {

// The platform error number under which the operator is told about a failed
// transfer. CURLE_OK maps to 0.
std::uint32_t NetworkErrorFromCurl(CURLcode code);

} // namespace harvo
