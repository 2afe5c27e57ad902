/*
 * Reads pugixml elements by local name and namespace instead of literal tag, and gathers the text
 * directly inside them. Child lookup ignores the namespace, so a caller that cares must resolve it
 * separately. Returned views point into the document's own strings and must not outlive them.
 */
#include "transport/xml_names.h"

namespace harvo {

std::string_view LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view NamespaceUri(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    // For a tag "soap:Body" this becomes "xmlns:soap"; without a prefix it stays "xmlns".
    std::string attribute = "xmlns";
    if (colon != std::string_view::npos) {
        attribute += ':';
        attribute += name.substr(0, colon);
    }
    // The nearest declaration wins, starting with the element itself. An empty one also ends the
    // climb, so xmlns="" cancels an outer default.
    for (pugi::xml_node at = node; at && at.type() == pugi::node_element; at = at.parent()) {
        if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) {
            return declared.value();
        }
    }
    return {};
}

pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, std::string_view localName) {
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && LocalName(child) == localName) {
            return child;
        }
    }
    return {};
}

std::string DirectText(const pugi::xml_node& node) {
    // Child elements can split the text into several nodes; summing their sizes first lets the
    // string allocate once.
    std::size_t size = 0;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            size += std::string_view(child.value()).size();
        }
    }
    std::string text;
    text.reserve(size);
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

bool HasChildElement(const pugi::xml_node& node) {
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

} // namespace harvo
