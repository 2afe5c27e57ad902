#pragma once

#include <string>
#include <string_view>

namespace harvo {

// Escapes "&", "<", ">", '"' and "'" (in that order) for XML text. An entity
// reference already in the text has its ampersand escaped again.
std::string EscapeXmlText(std::string_view text);

// Escapes only "&", "<" and ">": the form in which the service puts an answer
// document into the SOAP returnValue.
std::string EscapeXmlMarkup(std::string_view text);

// Escapes only "&": the step that UnescapeXmlText's last pass undoes.
std::string EscapeXmlAmpersands(std::string_view text);

// Trims white space from both ends, then undoes "&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;" and finally "&amp;" once more. Each pass is one left-to-right
// scan over the previous pass's result, so a doubly escaped "<" (written
// "&amp;lt;") comes out as "<" and the whole decode stays linear.
std::string UnescapeXmlText(std::string_view text);

} // namespace harvo
