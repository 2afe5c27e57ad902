#pragma once

#include <string>

#include <pugixml.hpp>

#include "transport/xml_text.h"

namespace harvo {

// A document parsed in place: the parser's nodes point into `text`, which
// lives as long as the document. Its texts are left as they stand in the
// document and read through DecodeXmlText with `form`.
struct ParsedXml {
    std::string text;
    pugi::xml_document document;
    XmlTextForm form = XmlTextForm::Xml;
};

// Parse options for a ParsedXml: line ends normalised and attribute white
// space converted as the parser always does, references left undecoded.
inline constexpr unsigned kUndecodedParse = pugi::parse_default & ~pugi::parse_escapes;

} // namespace harvo
