#include "transport/answer_document.h"

#include <new>

#include <pugixml.hpp>

#include "transport/xml_depth_check.h"
#include "transport/xml_names.h"
#include "wire/service_constants.h"

namespace harvo {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kAmp = "&amp;";
constexpr unsigned kDocumentParse =
    pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata | pugi::parse_declaration;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        while (!text.empty() && IsSpace(text.front())) {
            text.remove_prefix(1);
        }
    }
    return text;
}

// The document after its XML declaration, if it has one.
std::string_view WithoutDeclaration(std::string_view text) {
    if (text.starts_with("<?xml") && text.size() > 5 && (IsSpace(text[5]) || text[5] == '?')) {
        const std::size_t end = text.find("?>");
        if (end != std::string_view::npos) {
            text.remove_prefix(end + 2);
            while (!text.empty() && IsSpace(text.front())) {
                text.remove_prefix(1);
            }
        }
    }
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of the entity or character reference at `text`'s start, or 0 when it
// is none XML knows without a document type declaration.
std::size_t ReferenceLength(std::string_view text) {
    for (const std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        if (text.starts_with(entity)) {
            return entity.size();
        }
    }
    std::size_t i = 2;
    if (text.starts_with("&#x")) {
        i = 3;
        while (i < text.size() && IsHexDigit(text[i])) {
            ++i;
        }
    } else if (text.starts_with("&#")) {
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
    } else {
        return 0;
    }
    const bool digits = i > (text.starts_with("&#x") ? 3u : 2u);
    return digits && i < text.size() && text[i] == ';' ? i + 1 : 0;
}

// The byte offset of an "&" that starts no reference, outside comments, CDATA
// sections and processing instructions; the parser itself lets such a
// character pass. npos when there is none.
std::size_t FindStrayAmpersand(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // A plain loop: find_first_of searches its set once per character.
        std::size_t at = i;
        while (at < text.size() && text[at] != '&' && text[at] != '<') {
            ++at;
        }
        if (at == text.size()) {
            return std::string_view::npos;
        }
        const std::string_view rest = text.substr(at);
        std::string_view end;
        if (rest.starts_with("<!--")) {
            end = "-->";
        } else if (rest.starts_with("<![CDATA[")) {
            end = "]]>";
        } else if (rest.starts_with("<?")) {
            end = "?>";
        }
        if (!end.empty()) {
            const std::size_t close = text.find(end, at + 2);
            if (close == std::string_view::npos) {
                return std::string_view::npos; // the parser reports the open section
            }
            i = close + end.size();
        } else if (rest.front() == '<') {
            i = at + 1;
        } else {
            const std::size_t length = ReferenceLength(rest);
            if (length == 0) {
                return at;
            }
            i = at + length;
        }
    }
    return std::string_view::npos;
}

} // namespace

AnswerDocument AnswerDocument::Check(std::string_view text, std::string_view answerRoot) {
    AnswerDocument checked;
    auto refuse = [&](std::string why) {
        checked.m_refusal = std::move(why);
        return checked;
    };
    text = Trimmed(text);
    if (text.empty()) {
        return refuse("the returnValue holds no document");
    }
    const XmlShapeFault shape = CheckXmlShape(text);
    if (shape == XmlShapeFault::TooDeep) {
        return refuse("the answer document nests deeper than " + std::to_string(kMaxXmlDepth) +
                      " levels");
    }
    if (shape == XmlShapeFault::TooDense) {
        return refuse("the answer document holds more elements than its size allows (" +
                      std::to_string(CountXmlElements(text)) + " in " +
                      std::to_string(text.size()) + " bytes)");
    }
    try {
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_buffer(text.data(), text.size(), kDocumentParse, pugi::encoding_utf8);
        if (!parsed) {
            return refuse(std::string("the answer document is not well-formed XML (") +
                          parsed.description() + " at byte " + std::to_string(parsed.offset) + ")");
        }
        pugi::xml_node root;
        for (const pugi::xml_node node : document.children()) {
            switch (node.type()) {
            case pugi::node_doctype:
                return refuse("the answer document holds a document type declaration");
            case pugi::node_element:
                if (root) {
                    return refuse("the answer document has more than one root element");
                }
                root = node;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                if (!Trimmed(node.value()).empty()) {
                    return refuse("the answer document has text outside its root element");
                }
                break;
            default:
                break;
            }
        }
        if (!root) {
            return refuse("the answer document has no root element");
        }
        if (const std::size_t stray = FindStrayAmpersand(text); stray != std::string_view::npos) {
            return refuse("the answer document is not well-formed XML (an \"&\" that starts no "
                          "reference at byte " +
                          std::to_string(stray) + ")");
        }
        if (!answerRoot.empty() && root.name() != answerRoot) {
            return refuse("the answer document's root is " + std::string(root.name()) + ", not " +
                          std::string(answerRoot));
        }
        checked.m_code = DirectText(root.child(std::string(wire::kCodeElement).c_str()));
        checked.m_message = DirectText(root.child(std::string(wire::kMessageElement).c_str()));
        return checked;
    } catch (const std::bad_alloc&) {
        return refuse("the answer document does not fit into memory");
    }
}

std::string AnswerDocument::Payload(std::string_view text) {
    const std::string_view document = WithoutDeclaration(Trimmed(text));
    std::string payload;
    payload.reserve(wire::kReturnValueStart.size() + document.size() +
                    wire::kReturnValueEnd.size());
    payload += wire::kReturnValueStart;
    std::size_t from = 0;
    for (std::size_t at = document.find(kAmp); at != std::string_view::npos;
         at = document.find(kAmp, from)) {
        payload.append(document.substr(from, at + 1 - from));
        from = at + kAmp.size();
    }
    payload.append(document.substr(from));
    payload += wire::kReturnValueEnd;
    return payload;
}

} // namespace harvo
