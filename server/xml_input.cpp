/*
 * Turns XML text into a pugixml tree and offers stateless lookups on its nodes. Parse comes first:
 * it measures nesting on the raw text, loads the tree and then turns down document types. The
 * lookups match elements by local name, whatever prefix the sender chose, and NamespaceUri
 * resolves a prefix through the node's ancestors.
 */
#include "server/xml_input.h"

namespace harvo::server {

namespace {

// The deepest element nesting of `text`, counted in one scan that skips
// comments, CDATA, processing instructions, declarations and quoted attribute
// values. Stops counting once `limit` is passed.
bool NestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // An unterminated construct moves i to the end, which ends the scan; load_buffer then judges
    // the text.
    auto skipPast = [&](std::string_view end) {
        const std::size_t found = text.find(end, i);
        i = found == std::string_view::npos ? n : found + end.size();
    };
    while (i < n) {
        const std::size_t open = text.find('<', i);
        if (open == std::string_view::npos) {
            break;
        }
        i = open + 1;
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("!--")) {
            skipPast("-->");
        } else if (rest.starts_with("![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("?") || rest.starts_with("!")) {
            skipPast(">");
        } else if (rest.starts_with("/")) {
            // A stray closing tag at depth 0 stays at 0 instead of wrapping the unsigned count.
            depth = depth > 0 ? depth - 1 : 0;
            skipPast(">");
        } else {
            char quote = 0;
            bool selfClosing = false;
            // A > inside a quoted value, as in b="x>y", does not end the tag.
            for (; i < n; ++i) {
                const char c = text[i];
                if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    selfClosing = i > 0 && text[i - 1] == '/';
                    ++i;
                    break;
                }
            }
            // With limit 2, three nested open tags reach 3 and stop here; a self-closing element
            // leaves the depth unchanged.
            if (!selfClosing && ++depth > limit) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// An empty result means success. After a refused document type the tree is still in document, so
// check the result before using it.
std::optional<std::string> XmlInput::Parse(std::string_view text, pugi::xml_document& document,
                                           pugi::xml_encoding encoding) {
    if (NestsDeeperThan(text, kMaxDepth)) {
        return "the document nests too deeply";
    }
    // pugixml drops document type declarations by default; parse_doctype keeps them as nodes so
    // that the loop below can find them.
    const pugi::xml_parse_result result = document.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, encoding);
    if (!result) {
        return std::string("not well-formed XML: ") + result.description();
    }
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_doctype) {
            return "a document type declaration is not accepted";
        }
    }
    if (!document.document_element()) {
        return "the document has no element";
    }
    return std::nullopt;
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
    // For soap:Body this looks for xmlns:soap, from the node itself outwards, so the nearest
    // declaration wins; with none the result is empty.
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
    // CDATA sections and child elements split text into several nodes: a, CDATA b and c join to
    // abc, while text inside child elements is left out.
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

} // namespace harvo::server
