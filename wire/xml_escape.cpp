/*
 * Converts between plain text and its escaped XML form. The two full escapers work character by
 * character, so an ampersand they insert is not escaped again, while the ampersand escaper and the
 * decoder share a search-and-replace helper. Decoding runs ordered passes, each over the previous
 * result, so it can undo more than one level of escaping.
 */
#include "wire/xml_escape.h"

#include <array>
#include <utility>

namespace harvo {
namespace {

// Replaces every occurrence of `from` by `to` in one scan; text inserted by the
// replacement is never looked at again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = text.find(from, start);
        if (hit == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, hit - start));
        out.append(to);
        // Continues behind the match in the source text. `from` must not be empty, or this would
        // never advance.
        start = hit + from.size();
    }
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string EscapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Quotes stay as they are, which keeps an escaped XML declaration at the length that
// kEscapedAnswerDeclaration fixes.
std::string EscapeXmlMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string EscapeXmlAmpersands(std::string_view text) {
    return ReplaceAll(text, "&", "&amp;");
}

std::string UnescapeXmlText(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsXmlSpace(text[first])) {
        ++first;
    }
    while (last > first && IsXmlSpace(text[last - 1])) {
        --last;
    }
    // The order decides the result: "&amp;amp;lt;" becomes "&amp;lt;" in the first pass, no middle
    // pass matches, and the last pass leaves "&lt;".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPasses{{
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&apos;", "'"},
        {"&amp;", "&"},
    }};
    std::string result(text.substr(first, last - first));
    // Each entity starts with an ampersand, so without one the trimmed text is already the result.
    if (result.find('&') == std::string::npos) {
        return result;
    }
    for (const auto& [from, to] : kPasses) {
        if (result.find(from) != std::string::npos) {
            result = ReplaceAll(result, from, to);
        }
    }
    return result;
}

} // namespace harvo
