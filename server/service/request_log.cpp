#include "server/service/request_log.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace harvo::server {

namespace {

bool IsPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '/';
}

// A value as one word of the line: as it is when it holds only letters, digits
// and . - _ : /, else in double quotes with quote and backslash escaped and
// control characters and bytes beyond ASCII as \xHH, so no value can end its
// field or the line, or pass for another field. Long values are cut, marked by
// "..." after the closing quote.
std::string Word(std::string_view text) {
    if (text.empty()) {
        return "-";
    }
    const std::size_t limit = 200;
    const bool cut = text.size() > limit;
    text = text.substr(0, limit);
    const bool plain = !cut && std::all_of(text.begin(), text.end(), IsPlain);
    if (plain && text != "-") {
        return std::string(text);
    }
    std::string word = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            word += '\\';
            word += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            constexpr char kHex[] = "0123456789abcdef";
            word += "\\x";
            word += kHex[byte >> 4];
            word += kHex[byte & 0xf];
        } else {
            word += c;
        }
    }
    word += '"';
    if (cut) {
        word += "...";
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
