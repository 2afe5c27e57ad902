#include "transport/xml_depth_check.h"

namespace harvo {
namespace {

// Position just after the first `terminator` at or after `from`, or the end.
std::size_t SkipPast(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t hit = text.find(terminator, from);
    return hit == std::string_view::npos ? text.size() : hit + terminator.size();
}

// Position just after the '>' that closes a tag starting at `from`, quotes
// respected. Sets `selfClosing` when the tag ends with "/>".
std::size_t SkipTag(std::string_view text, std::size_t from, bool& selfClosing) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c == '>') {
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    selfClosing = false;
    return text.size();
}

// Position after a document type declaration, whose internal subset in
// brackets may itself hold '>' characters.
std::size_t SkipDoctype(std::string_view text, std::size_t from) {
    int brackets = 0;
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '[':
            ++brackets;
            break;
        case ']':
            --brackets;
            break;
        case '>':
            if (brackets <= 0) {
                return i + 1;
            }
            break;
        default:
            break;
        }
    }
    return text.size();
}

} // namespace

bool XmlNestingExceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t i = text.find('<');
    while (i != std::string_view::npos && i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i = SkipPast(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = SkipPast(text, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = SkipPast(text, i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = SkipDoctype(text, i + 2);
        } else if (rest.starts_with("</")) {
            bool ignored = false;
            i = SkipTag(text, i + 2, ignored);
            if (depth > 0) {
                --depth;
            }
        } else {
            bool selfClosing = false;
            i = SkipTag(text, i + 1, selfClosing);
            if (!selfClosing && ++depth > limit) {
                return true;
            }
        }
        i = text.find('<', i);
    }
    return false;
}

} // namespace harvo
