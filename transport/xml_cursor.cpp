#include "transport/xml_cursor.h"

#include <new>

#include <malloc.h>

#include "transport/service_config.h"
#include "transport/xml_depth_check.h"

namespace harvo {
namespace {

// Whitespace text and comments stay in the tree so a walk sees every child
// position the document has. The text is always UTF-8, whatever its
// declaration says.
constexpr unsigned kParseOptions =
    kUndecodedParse | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

int CountChildren(pugi::xml_node node) {
    int count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        ++count;
    }
    return count;
}

// pugixml accepts several top-level elements; a well-formed document has one.
bool HasSingleRoot(const pugi::xml_document& document) {
    int roots = 0;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && ++roots > 1) {
            return false;
        }
    }
    return roots == 1;
}

} // namespace

void XmlCursor::fill() {
    m_element = m_node.type() == pugi::node_element ? m_node : pugi::xml_node();
    m_childCount = m_element ? CountChildren(m_element) : 0;
    m_nextAttribute = pugi::xml_attribute();
}

XmlCursor LoadXmlDocument(std::string_view text) {
    if (text.size() > kMaxAnswerBytes || XmlNestingExceeds(text)) {
        return {};
    }
    try {
        auto parsed = std::make_shared<ParsedXml>();
        parsed->text = text;
        const pugi::xml_parse_result result = parsed->document.load_buffer_inplace(
            parsed->text.data(), parsed->text.size(), kParseOptions, pugi::encoding_utf8);
        if (!result || !HasSingleRoot(parsed->document)) {
            return {};
        }
        const pugi::xml_node root = parsed->document.document_element();
        return CursorOn(std::move(parsed), root);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void ReturnFreedMemory() {
    // glibc keeps freed blocks in its heap; the parser's pages are many and
    // small, so they are only given back when asked.
    ::malloc_trim(0);
}

XmlCursor CursorOn(std::shared_ptr<const ParsedXml> parsed, pugi::xml_node element) {
    XmlCursor cursor;
    cursor.m_node = element;
    cursor.m_document = std::move(parsed);
    cursor.fill();
    return cursor;
}

XmlCursor FirstChild(const XmlCursor& cursor) {
    XmlCursor walking;
    walking.m_document = cursor.m_document;
    walking.m_index = 0;
    walking.m_node = cursor.m_element.first_child();
    walking.fill();
    return walking;
}

XmlCursor EndChild(const XmlCursor& cursor) {
    XmlCursor end;
    end.m_document = cursor.m_document;
    end.m_childCount = cursor.m_childCount;
    return end;
}

void NextChild(XmlCursor& cursor) {
    if (cursor.m_index == -1) {
        return;
    }
    ++cursor.m_index;
    cursor.m_node = cursor.m_node.next_sibling();
    cursor.fill();
}

bool AtChildEnd(const XmlCursor& walking, const XmlCursor& end) {
    // A cursor that walks no list can never reach the end; treat it as there so
    // a loop over it does not run for ever.
    return walking.index() == -1 || walking.index() >= end.childCount();
}

XmlCursor FindChildElement(const XmlCursor& cursor, std::string_view name) {
    if (cursor.isEmpty()) {
        return {};
    }
    const XmlCursor end = EndChild(cursor);
    for (XmlCursor child = FirstChild(cursor); !AtChildEnd(child, end); NextChild(child)) {
        if (!child.isEmpty() && name == child.element().name()) {
            return child;
        }
    }
    return {};
}

std::string TagName(const XmlCursor& cursor) {
    return cursor.isEmpty() ? std::string() : std::string(cursor.element().name());
}

pugi::xml_attribute XmlCursor::attribute(std::string_view name) const {
    // No attribute name holds a NUL character.
    if (!m_element || name.find('\0') != std::string_view::npos) {
        return {};
    }
    const auto matches = [name](const pugi::xml_attribute& a) {
        // Compared without measuring the attribute's name first: a shorter
        // name ends in its NUL, which differs from the character asked for.
        const char* text = a.name();
        for (const char c : name) {
            if (*text != c) {
                return false;
            }
            ++text;
        }
        return *text == '\0';
    };
    const pugi::xml_attribute start =
        m_nextAttribute ? m_nextAttribute : m_element.first_attribute();
    for (pugi::xml_attribute a = start; a; a = a.next_attribute()) {
        if (matches(a)) {
            m_nextAttribute = a.next_attribute();
            return a;
        }
    }
    for (pugi::xml_attribute a = m_element.first_attribute(); a && a != start;
         a = a.next_attribute()) {
        if (matches(a)) {
            m_nextAttribute = a.next_attribute();
            return a;
        }
    }
    return {};
}

} // namespace harvo
