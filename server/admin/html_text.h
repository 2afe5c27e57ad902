#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace harvo::server {

// Text helpers of the supervisor's page: everything from the warehouse or a
// request goes through Escape before it reaches a page, and forms and query
// strings are read with Form.
class HtmlText final {
public:
    // Escapes &, <, >, " and ' so the text stays text in element content and
    // in quoted attribute values.
    static std::string Escape(std::string_view text);
    // Percent-encodes everything but unreserved characters, for a link's query.
    static std::string UrlEncode(std::string_view text);
    // application/x-www-form-urlencoded fields (a query string or a POST
    // body); '+' is a blank. A malformed escape or a field that is not UTF-8
    // makes the whole form unreadable. A repeated name keeps its first value.
    static std::optional<std::map<std::string, std::string, std::less<>>>
    Form(std::string_view encoded);
    // The value of one cookie of a Cookie header, or empty.
    static std::string Cookie(std::string_view header, std::string_view name);
};

} // namespace harvo::server
