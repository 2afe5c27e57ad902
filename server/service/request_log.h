#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string_view>

namespace harvo::server {

// One line per request on standard error: time, client address, device,
// function, result code and milliseconds. Lines of concurrent requests never
// interleave. A value that is not a plain word is written in double quotes
// with escapes, so a request cannot forge a field or a line.
class RequestLog final {
public:
    explicit RequestLog(std::ostream& out);

    void Write(std::string_view client, std::string_view device, std::string_view function,
               std::string_view code, std::chrono::steady_clock::duration elapsed);

private:
    std::ostream& m_out;
    std::mutex m_mutex;
};

} // namespace harvo::server
