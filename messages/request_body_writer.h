#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace harvo {

// The declaration that opens the service header and every request document.
inline constexpr std::string_view kRequestDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Builds one request document the way the service's parser has always been fed:
// the declaration, the root element in its own namespace, children that each
// step out of that namespace with xmlns="", and line feeds only where a message
// asks for one. The server compares nothing but values, yet devices in the field
// and the logs technicians read rely on this exact byte layout, so the writer
// never adds white space of its own.
class RequestBodyWriter final {
public:
    // Whether a line feed follows an element's end tag.
    enum class LineEnd { None, LineFeed };

    RequestBodyWriter(std::string_view namespaceBase, std::string_view rootElement);

    // <name xmlns="">value</name> with the value in decimal, every digit of a
    // 64-bit identifier kept.
    void NumberElement(std::string_view name, std::int64_t value, LineEnd end = LineEnd::None);
    // <name xmlns="">escaped text</name>.
    void TextElement(std::string_view name, std::string_view text, LineEnd end = LineEnd::None);
    // A fragment written as it stands (markup the message composes itself).
    void Raw(std::string_view fragment);
    // The attribute form ` name="value"` with the value in decimal.
    void NumberAttribute(std::string_view name, std::int64_t value);

    // Closes the root element and gives the whole document.
    std::string Finish();

private:
    std::string m_text;
    std::string m_rootElement;
};

} // namespace harvo
