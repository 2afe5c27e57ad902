/*
 * Assembles a request as one growing string. The constructor opens the root element, the element
 * and fragment calls append in the order they are made, and Finish closes the root, so call order
 * is document order.
 */
#include "messages/request_body_writer.h"

#include "storage/conversions.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {

// The root name is copied because Finish needs it again, possibly after the caller's view has
// expired.
RequestBodyWriter::RequestBodyWriter(std::string_view namespaceBase, std::string_view rootElement)
    : m_rootElement(rootElement) {
    m_text.reserve(512);
    m_text.append(kRequestDeclaration);
    m_text.append("<").append(rootElement).append("  xmlns=\"");
    m_text.append(namespaceBase).append(wire::kRequestNamespacePath).append(rootElement);
    m_text.append("\">");
}

void RequestBodyWriter::NumberElement(std::string_view name, std::int64_t value, LineEnd end) {
    m_text.append("<").append(name).append(" xmlns=\"\">");
    m_text.append(FormatInteger(value));
    m_text.append("</").append(name).append(">");
    if (end == LineEnd::LineFeed) {
        m_text.push_back('\n');
    }
}

void RequestBodyWriter::TextElement(std::string_view name, std::string_view text, LineEnd end) {
    m_text.append("<").append(name).append(" xmlns=\"\">");
    m_text.append(EscapeXmlText(text));
    m_text.append("</").append(name).append(">");
    if (end == LineEnd::LineFeed) {
        m_text.push_back('\n');
    }
}

// Nothing is escaped or checked here, so the caller must keep the markup balanced.
void RequestBodyWriter::Raw(std::string_view fragment) {
    m_text.append(fragment);
}

void RequestBodyWriter::NumberAttribute(std::string_view name, std::int64_t value) {
    m_text.append(" ").append(name).append("=\"").append(FormatInteger(value)).append("\"");
}

// Moves the text out, so it must be the last call on a writer and made only once.
std::string RequestBodyWriter::Finish() {
    m_text.append("</").append(m_rootElement).append(">");
    return std::move(m_text);
}

} // namespace harvo
