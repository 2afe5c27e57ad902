#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace harvo {

class XmlCursor;

// Value queries of the answer readers. Each accepts the empty cursor and then
// gives the empty text or the default, because a missing part of an answer is
// not an error.

// The attribute's value as its document's texts read (XmlCursor::textForm);
// empty when the element or the attribute is missing. The view is of the
// document itself, or of `scratch` when the value had to be decoded.
std::string_view AttributeValue(const XmlCursor& element, std::string_view name,
                                std::string& scratch);

// The attribute's value; empty when the element or the attribute is missing.
std::string AttributeText(const XmlCursor& element, std::string_view name);

// The attribute read as an integer in the notation of its prefix: optional
// leading white space and sign, then "0x"/"0X" hexadecimal, "0" octal, else
// decimal, stopping at the first character that does not fit. A value beyond
// the 32-bit range saturates; `fallback` when no digit converts.
std::int32_t AttributeNumber(const XmlCursor& element, std::string_view name,
                             std::int32_t fallback);

// The text content of the element: its text and CDATA descendants in document
// order. Empty for the empty cursor.
std::string NodeText(const XmlCursor& element);

// NodeText of the first child element called `name`.
std::string ChildElementText(const XmlCursor& element, std::string_view name);

} // namespace harvo
