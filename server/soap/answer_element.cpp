#include "server/soap/answer_element.h"

#include <charconv>

#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo::server {

namespace {

std::string Number(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The handheld decodes a value four times after the SOAP envelope's own
// decoding: "&amp;" over the whole answer document, XML's references, then
// the five entities and "&amp;" once more (UnescapeXmlText). Each step is
// undone here, so any text, one holding a literal "&amp;" too, reaches its
// screen unchanged; a text without "&" is written as it always was.
std::string TwiceEscaped(std::string_view value) {
    return EscapeXmlAmpersands(EscapeXmlText(EscapeXmlText(EscapeXmlAmpersands(value))));
}

} // namespace

AnswerElement& AnswerElement::Attribute(std::string_view name, std::string_view value) {
    m_attributes.emplace_back(std::string(name), TwiceEscaped(value));
    return *this;
}

AnswerElement& AnswerElement::Attribute(std::string_view name, std::int64_t value) {
    m_attributes.emplace_back(std::string(name), Number(value));
    return *this;
}

AnswerElement& AnswerElement::TextChild(std::string_view name, std::string_view value) {
    Child(name).m_text = TwiceEscaped(value);
    return *this;
}

AnswerElement& AnswerElement::TextChild(std::string_view name, std::int64_t value) {
    Child(name).m_text = Number(value);
    return *this;
}

AnswerElement& AnswerElement::RawChild(std::string_view name, std::string_view value) {
    Child(name).m_text = EscapeXmlText(value);
    return *this;
}

AnswerElement& AnswerElement::Child(std::string_view name) {
    return m_children.emplace_back(std::string(name));
}

std::string AnswerElement::Document(std::string_view namespaceUri) const {
    std::string out(wire::kAnswerDeclaration);
    Write(out, namespaceUri);
    return out;
}

void AnswerElement::Write(std::string& out, std::string_view namespaceUri) const {
    out += '<';
    out += m_name;
    out += " xmlns=\"";
    out += EscapeXmlText(namespaceUri);
    out += '"';
    for (const auto& [name, value] : m_attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        out += value;
        out += '"';
    }
    if (!m_text && m_children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    if (m_text) {
        out += *m_text;
    }
    for (const AnswerElement& child : m_children) {
        child.Write(out, "");
    }
    out += "</";
    out += m_name;
    out += '>';
}

} // namespace harvo::server
