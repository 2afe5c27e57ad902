/*
 * Builds one text line per request and writes it to the stream given at construction, on the
 * calling thread. The line is put together before the mutex is taken and goes out whole, with its
 * flush, under it, so lines of concurrent callers do not mix.
 */
#include "server/request_log.h"

#include <ctime>
#include <string>

namespace harvo::server {

namespace {

std::string Word(std::string_view text) {
    if (text.empty()) {
        return "-";
    }
    std::string word;
    const std::size_t limit = 200;
    for (const char c : text.substr(0, limit)) {
        // Where char is signed, a byte such as 0xC3 would be negative and count as a control
        // character without the cast.
        const auto byte = static_cast<unsigned char>(c);
        word += (byte < 0x20 || byte == 0x7f) ? '?' : c;
    }
    return word;
}

} // namespace

RequestLog::RequestLog(std::ostream& out) : m_out(out) {}

void RequestLog::Write(std::string_view client, std::string_view device, std::string_view function,
                       std::string_view code, std::chrono::steady_clock::duration elapsed) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::string line = stamp;
    line += ' ';
    line += Word(client);
    line += " device=";
    line += Word(device);
    line += " function=";
    line += Word(function);
    line += " code=";
    line += Word(code);
    line += " ms=";
    line += std::to_string(ms);
    line += '\n';
    std::lock_guard lock(m_mutex);
    m_out << line << std::flush;
}

} // namespace harvo::server
