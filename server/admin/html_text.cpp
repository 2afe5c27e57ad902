/*
 * Converts between plain text and the encodings a web page needs: HTML escapes and
 * percent-encoding on the way out, form fields and cookies on the way in. The functions keep no
 * state and may run on several threads at once. Form cuts its input into pairs, has Decode turn
 * each name and value into bytes, and checks all of them for UTF-8 before it returns any.
 */
#include "server/admin/html_text.h"

#include "server/exchange/csv_reader.h"

namespace harvo::server {

namespace {

// Returns -1 for anything but a hex digit, which Decode takes as a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Expects one name or value, already cut out by Form. %2B becomes 2 * 16 + 11 = 43, a plus sign,
// while a bare plus becomes a blank.
std::optional<std::string> Decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            // Both digits must be present: in abc%4 the index is 3 and the size 5, so 3 + 2 >= 5
            // refuses it.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

} // namespace

// Apply it once only: a second pass would escape the ampersands of the first, and the entities
// would show as text. Bytes outside ASCII are copied, so UTF-8 stays whole.
std::string HtmlText::Escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string HtmlText::UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Must be unsigned for the shift below: 0xC3 then gives the indexes 12 and 3, so %C3,
        // where a negative char would index before the table.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xf];
        }
    }
    return encoded;
}

std::optional<std::map<std::string, std::string, std::less<>>>
HtmlText::Form(std::string_view encoded) {
    std::map<std::string, std::string, std::less<>> fields;
    std::size_t start = 0;
    while (start <= encoded.size()) {
        std::size_t end = encoded.find('&', start);
        if (end == std::string_view::npos) {
            end = encoded.size();
        }
        const std::string_view pair = encoded.substr(start, end - start);
        if (!pair.empty()) {
            // Pairs are split before decoding, so an encoded & or = stays part of its text. Only
            // the first = separates: a=b=c has the value b=c, and a name without one gets an empty
            // value.
            const std::size_t equals = pair.find('=');
            auto name = Decode(pair.substr(0, equals));
            auto value = Decode(equals == std::string_view::npos ? std::string_view()
                                                                 : pair.substr(equals + 1));
            if (!name || !value) {
                return std::nullopt;
            }
            fields.emplace(std::move(*name), std::move(*value));
        }
        start = end + 1;
    }
    // The values are text of a page in UTF-8; anything else is refused
    // whole rather than stored half-read.
    for (const auto& [name, value] : fields) {
        if (!CsvReader::IsUtf8(name) || !CsvReader::IsUtf8(value)) {
            return std::nullopt;
        }
    }
    return fields;
}

std::string HtmlText::Cookie(std::string_view header, std::string_view name) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        std::string_view pair = header.substr(start, end - start);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        // The = must follow the name directly, so harvo_session2=x does not match harvo_session.
        // The size test keeps that index in range.
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return {};
}

} // namespace harvo::server
