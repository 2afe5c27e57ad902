#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "transport/parsed_xml.h"

namespace harvo {

// A position in a parsed answer document: an element, or a place in the child
// list of an element that is being walked. Copies share the document, which
// lives as long as any cursor on it. A cursor without an element is the empty
// cursor; every operation on it gives an empty cursor, an empty text or no
// child, never an error, so readers can chain lookups on answers that lack
// parts.
class XmlCursor final {
public:
    XmlCursor() = default;

    // The element at this position; a null node when there is none.
    pugi::xml_node element() const { return m_element; }
    bool isEmpty() const { return !m_element; }
    // Position in the walked child list; -1 when the cursor walks no list.
    int index() const { return m_index; }
    // Number of child nodes (text and comments included) of the element.
    int childCount() const { return m_childCount; }

    // The attribute called `name`, or a null one. Readers ask for an
    // element's attributes mostly in the order the answer writes them, so
    // each look-up starts after the attribute the last one found and goes
    // round once: an element is read in one pass over its attributes.
    pugi::xml_attribute attribute(std::string_view name) const;

    // Calls `visit` with a cursor on each child element in document order,
    // then takes the child out of the document: a long list gives the parser's
    // memory back while the records read from it grow. For a document that is
    // read once; text and comments between the elements go too.
    template <class Visit>
    void ReleaseChildElements(Visit&& visit) const;

    // How the document's texts read; every value of a node or attribute goes
    // through DecodeXmlText with it.
    XmlTextForm textForm() const { return m_document ? m_document->form : XmlTextForm::Xml; }

private:
    friend XmlCursor LoadXmlDocument(std::string_view text);
    friend XmlCursor CursorOn(std::shared_ptr<const ParsedXml> parsed, pugi::xml_node element);

    friend XmlCursor FirstChild(const XmlCursor& cursor);
    friend XmlCursor EndChild(const XmlCursor& cursor);
    friend void NextChild(XmlCursor& cursor);

    // Takes `m_node` as the current position and fills element and child count.
    void fill();

    std::shared_ptr<const ParsedXml> m_document;
    pugi::xml_node m_element;
    // The node at `m_index` of the walked list; it may be text or a comment,
    // and is null past the last child. Walking by sibling link keeps a walk
    // over a long list linear.
    pugi::xml_node m_node;
    int m_index = -1;
    int m_childCount = 0;
    // Where the next attribute look-up starts; a null one means the first.
    mutable pugi::xml_attribute m_nextAttribute;
};

// Parses a copy of `text` (UTF-8) and gives a cursor on its document element;
// its texts read in XmlTextForm::Xml. A text that is not well-formed, nests
// deeper than kMaxXmlDepth or exceeds kMaxAnswerBytes gives the empty cursor.
XmlCursor LoadXmlDocument(std::string_view text);

// A cursor on `element` of a parsed document, which it keeps alive.
XmlCursor CursorOn(std::shared_ptr<const ParsedXml> parsed, pugi::xml_node element);

// Gives memory the parser freed back to the system; ReleaseChildElements calls
// it after every kReleasedPerReturn children.
void ReturnFreedMemory();
inline constexpr std::size_t kReleasedPerReturn = 16384;

template <class Visit>
void XmlCursor::ReleaseChildElements(Visit&& visit) const {
    pugi::xml_node list = m_element;
    std::size_t released = 0;
    for (pugi::xml_node node = list.first_child(); node;) {
        const pugi::xml_node next = node.next_sibling();
        if (node.type() == pugi::node_element) {
            visit(CursorOn(m_document, node));
        }
        list.remove_child(node);
        if (++released % kReleasedPerReturn == 0) {
            ReturnFreedMemory();
        }
        node = next;
    }
}

// The first direct child element whose tag equals `name` exactly (prefix
// included, case-sensitive), or the empty cursor.
XmlCursor FindChildElement(const XmlCursor& cursor, std::string_view name);

// Walk over the child nodes of an element:
//   for (auto c = FirstChild(p), end = EndChild(p); !AtChildEnd(c, end); NextChild(c))
// Positions that hold text or comments have no element.
XmlCursor FirstChild(const XmlCursor& cursor);
XmlCursor EndChild(const XmlCursor& cursor);
void NextChild(XmlCursor& cursor);
bool AtChildEnd(const XmlCursor& walking, const XmlCursor& end);

// The element's tag name, prefix included; empty for the empty cursor.
std::string TagName(const XmlCursor& cursor);

} // namespace harvo
