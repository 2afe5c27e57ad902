#include "transport/xml_depth_check.h"

#include <algorithm>

namespace harvo {
namespace {

// Position just after the first `terminator` at or after `from`, or the end.
std::size_t SkipPast(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t hit = text.find(terminator, from);
    return hit == std::string_view::npos ? text.size() : hit + terminator.size();
}

// Position just after the '>' that closes a tag starting at `from`, quotes
// respected. Sets `selfClosing` when the tag ends with "/>". Attribute values
// are short, so they are passed by a plain loop rather than a search each.
std::size_t SkipTag(std::string_view text, std::size_t from, bool& selfClosing) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + from;
    while (p < end) {
        const char c = *p;
        if (c == '>') {
            selfClosing = p > begin + from && p[-1] == '/';
            return static_cast<std::size_t>(p - begin) + 1;
        }
        if (c == '"' || c == '\'') {
            const char* close = p + 1;
            while (close < end && *close != c) {
                ++close;
            }
            if (close == end) {
                break;
            }
            p = close;
        }
        ++p;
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

namespace {

// Walks the markup of `text`, calling `onStart` for every start tag (with
// whether it closes itself) and `onEnd` for every end tag; stops early when
// `onStart` returns true.
template <typename OnStart, typename OnEnd>
bool WalkTags(std::string_view text, OnStart onStart, OnEnd onEnd) {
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
            onEnd();
        } else {
            bool selfClosing = false;
            i = SkipTag(text, i + 1, selfClosing);
            if (onStart(selfClosing)) {
                return true;
            }
        }
        i = text.find('<', i);
    }
    return false;
}

} // namespace

std::size_t CountXmlElements(std::string_view text) {
    std::size_t count = 0;
    WalkTags(
        text,
        [&](bool) {
            ++count;
            return false;
        },
        [] {});
    return count;
}

bool XmlTooDense(std::string_view text) {
    const std::size_t allowed = std::max(kFreeXmlElements, text.size() / kMinBytesPerXmlElement);
    std::size_t count = 0;
    return WalkTags(
        text, [&](bool) { return ++count > allowed; }, [] {});
}

bool XmlNestingExceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    return WalkTags(
        text, [&](bool selfClosing) { return !selfClosing && ++depth > limit; },
        [&] {
            if (depth > 0) {
                --depth;
            }
        });
}

XmlShapeFault CheckXmlShape(std::string_view text, std::size_t limit) {
    const std::size_t allowed = std::max(kFreeXmlElements, text.size() / kMinBytesPerXmlElement);
    std::size_t depth = 0;
    std::size_t count = 0;
    const bool tooDeep = WalkTags(
        text,
        [&](bool selfClosing) {
            ++count;
            return !selfClosing && ++depth > limit;
        },
        [&] {
            if (depth > 0) {
                --depth;
            }
        });
    if (tooDeep) {
        return XmlShapeFault::TooDeep;
    }
    return count > allowed ? XmlShapeFault::TooDense : XmlShapeFault::None;
}

} // namespace harvo
