#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "server/soap/xml_parse_result.h"

namespace harvo::server {

// Parses XML that came from outside: refuses a document type declaration
// outright (no entity of any kind is expanded), a nesting deeper than
// RequestLimits::kNestingDepth and control characters XML does not allow,
// also as character references. Elements are then read by namespace and local
// name, never by prefix.
class XmlInput final {
public:
    // Parses `text` into `document`; the result says whether it was accepted
    // and, if not, why. `document` is read only after an accepted text.
    static XmlParseResult Parse(std::string_view text, pugi::xml_document& document,
                                pugi::xml_encoding encoding = pugi::encoding_auto);

    // The part of an element's name after its prefix.
    static std::string_view LocalName(const pugi::xml_node& node);
    // The namespace an element stands in, resolved over its ancestors' xmlns
    // attributes.
    static std::string_view NamespaceUri(const pugi::xml_node& node);
    // The first child element with this local name, whatever its prefix.
    static pugi::xml_node Child(const pugi::xml_node& parent, std::string_view localName);
    static pugi::xml_node FirstElement(const pugi::xml_node& parent);
    // All text and CDATA directly inside an element.
    static std::string Text(const pugi::xml_node& node);
};

} // namespace harvo::server
