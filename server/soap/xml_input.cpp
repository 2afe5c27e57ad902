#include "server/soap/xml_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "server/warehouse/request_limits.h"

namespace harvo::server {

namespace {

// Whether the code point is a character of XML 1.0 (its production Char).
bool IsXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Bytes per code unit of the encoding the parser read the text in.
std::size_t UnitBytes(pugi::xml_encoding encoding) {
    switch (encoding) {
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be:
        return 2;
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be:
        return 4;
    default:
        return 1;
    }
}

// The code unit at `index` of a text in `encoding`.
std::uint32_t UnitAt(std::string_view text, std::size_t index, pugi::xml_encoding encoding) {
    const std::size_t size = UnitBytes(encoding);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + index * size;
    const bool little = encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf32_le;
    std::uint32_t unit = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = bytes[little ? size - 1 - i : i];
        unit = (unit << 8) | byte;
    }
    return unit;
}

// Whether the text holds a control character XML does not allow, raw or as a
// character reference ("&#0;", "&#x1;"). The parser would take either into a
// value, and a NUL would cut the value short where it stands, so "DEMO&#0;X"
// would read as "DEMO". References are ASCII in every encoding, so one scan
// over the code units finds them. A reference inside a comment or CDATA
// section counts too: such a document is refused although nothing would read
// the character there.
template <typename Unit>
bool HoldsForbiddenCharacter(std::size_t units, const Unit& unit) {
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t c = unit(i);
        if (c < 0x20 && !IsXmlChar(c)) {
            return true;
        }
        if (c != '&' || i + 1 >= units || unit(i + 1) != '#') {
            continue;
        }
        std::size_t at = i + 2;
        const bool hex = at < units && unit(at) == 'x';
        at += hex ? 1 : 0;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; at < units; ++at, ++digits) {
            const std::uint32_t d = unit(at);
            std::uint32_t digit = 0;
            if (d >= '0' && d <= '9') {
                digit = d - '0';
            } else if (hex && d >= 'a' && d <= 'f') {
                digit = d - 'a' + 10;
            } else if (hex && d >= 'A' && d <= 'F') {
                digit = d - 'A' + 10;
            } else {
                break;
            }
            // Past the last code point any longer number stays wrong.
            value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + digit, 0x110000);
        }
        if (digits > 0 && !IsXmlChar(static_cast<std::uint32_t>(value))) {
            return true;
        }
        i = at - 1;
    }
    return false;
}

bool HoldsForbiddenCharacter(std::string_view text, pugi::xml_encoding encoding) {
    if (UnitBytes(encoding) == 1) {
        // Requests come in 8-bit encodings: read the bytes directly.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        return HoldsForbiddenCharacter(
            text.size(), [bytes](std::size_t i) -> std::uint32_t { return bytes[i]; });
    }
    return HoldsForbiddenCharacter(text.size() / UnitBytes(encoding),
                                   [&](std::size_t i) { return UnitAt(text, i, encoding); });
}

// The deepest element nesting of a parsed document, walked without recursion
// and given up on once `limit` is passed. Counting the parser's own tree means
// nothing before, around or inside the document can hide a level.
bool NestsDeeperThan(const pugi::xml_document& document, std::size_t limit) {
    std::size_t depth = 1;
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element && depth > limit) {
            return true;
        }
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node) {
            node = node.next_sibling();
        }
    }
    return false;
}

// Whether an element names one attribute twice (a namespace declaration
// too, as in xmlns:p="a" xmlns:p="b"), which XML does not allow and the
// parser does not check. Linear in the attributes, however many an element
// has.
bool RepeatsAnAttribute(const pugi::xml_document& document) {
    std::unordered_set<std::string_view> seen;
    for (pugi::xml_node node = document.first_child(); node;) {
        if (node.type() == pugi::node_element) {
            seen.clear();
            for (const pugi::xml_attribute attribute : node.attributes()) {
                if (!seen.insert(attribute.name()).second) {
                    return true;
                }
            }
        }
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
        }
        if (node) {
            node = node.next_sibling();
        }
    }
    return false;
}

std::size_t RootElements(const pugi::xml_document& document) {
    std::size_t roots = 0;
    for (const pugi::xml_node node : document.children()) {
        roots += node.type() == pugi::node_element ? 1 : 0;
    }
    return roots;
}

} // namespace

XmlParseResult XmlInput::Parse(std::string_view text, pugi::xml_document& document,
                               pugi::xml_encoding encoding) {
    const pugi::xml_parse_result result = document.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, encoding);
    if (!result) {
        return XmlParseResult::Refused(std::string("not well-formed XML: ") + result.description());
    }
    if (HoldsForbiddenCharacter(text, result.encoding)) {
        return XmlParseResult::Refused("the document holds a control character XML does not allow");
    }
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_doctype) {
            return XmlParseResult::Refused("a document type declaration is not accepted");
        }
    }
    if (NestsDeeperThan(document, RequestLimits::kNestingDepth)) {
        return XmlParseResult::Refused("the document nests too deeply");
    }
    if (!document.document_element()) {
        return XmlParseResult::Refused("the document has no element");
    }
    if (RootElements(document) > 1) {
        return XmlParseResult::Refused("the document has more than one root element");
    }
    if (RepeatsAnAttribute(document)) {
        return XmlParseResult::Refused("an element repeats an attribute");
    }
    return XmlParseResult::Accepted();
}

std::string_view XmlInput::LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view XmlInput::NamespaceUri(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    std::string attribute = "xmlns";
    if (colon != std::string_view::npos) {
        attribute += ':';
        attribute += name.substr(0, colon);
    }
    for (pugi::xml_node at = node; at && at.type() == pugi::node_element; at = at.parent()) {
        if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) {
            return declared.value();
        }
    }
    return {};
}

pugi::xml_node XmlInput::Child(const pugi::xml_node& parent, std::string_view localName) {
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && LocalName(child) == localName) {
            return child;
        }
    }
    return {};
}

pugi::xml_node XmlInput::FirstElement(const pugi::xml_node& parent) {
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return {};
}

std::string XmlInput::Text(const pugi::xml_node& node) {
    std::string text;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

} // namespace harvo::server
