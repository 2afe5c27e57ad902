#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace harvo {

// Element names read as XML namespaces define them, so that any prefix a SOAP
// stack chooses reads alike.

// The part of an element's name after its prefix.
std::string_view LocalName(const pugi::xml_node& node);
// The namespace an element stands in, resolved over its ancestors' xmlns
// attributes; empty when it stands in none.
std::string_view NamespaceUri(const pugi::xml_node& node);
// The first child element with this local name, whatever its prefix.
pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, std::string_view localName);
// All text and CDATA directly inside an element, in document order.
std::string DirectText(const pugi::xml_node& node);
// True when the element has an element among its children.
bool HasChildElement(const pugi::xml_node& node);

} // namespace harvo
