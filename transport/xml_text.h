#pragma once

#include <string>
#include <string_view>

namespace harvo {

// Documents are parsed without decoding their texts, so a text that holds no
// reference is read where the parser left it; the rest are decoded when a
// reader asks for them, exactly as the parser would have decoded them.

// How the texts of a parsed document read.
enum class XmlTextForm {
    // XML's own references.
    Xml,
    // An answer document of the service: each "&amp;" in its text stands for
    // "&" once more before XML's references are decoded. The readers have
    // always seen this second step, which the service's doubly escaped values
    // rely on.
    ServiceAnswer,
};

// The kind of node a text belongs to: character data in CDATA sections holds no
// references.
enum class XmlTextKind {
    Text, // character data and attribute values
    Cdata,
};

// `raw` as the XML parser decodes character data: "&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;" and decimal or hexadecimal character references, anything
// else beginning with "&" left as it stands. A reference to character 0 ends
// the text there, as the parser's texts end at their first NUL. Gives `raw`
// itself when it holds no "&", else the decoded text, kept in `scratch`.
std::string_view DecodeXmlReferences(std::string_view raw, std::string& scratch);

// `raw` with every "&amp;" turned into "&", left to right, in one scan.
std::string_view UndoEscapedAmpersands(std::string_view raw, std::string& scratch);

// The text of a node of a document read in `form`.
std::string_view DecodeXmlText(std::string_view raw, XmlTextForm form, XmlTextKind kind,
                               std::string& scratch);
// The same for a value as the parser holds it, ended by its NUL: most values
// hold no "&", and one look at each character finds both its end and that.
std::string_view DecodeXmlText(const char* raw, XmlTextForm form, XmlTextKind kind,
                               std::string& scratch);

} // namespace harvo
