#include "transport/answer_document.h"

#include <new>
#include <optional>

#include <pugixml.hpp>

#include "transport/xml_characters.h"
#include "transport/xml_depth_check.h"
#include "transport/xml_text.h"
#include "wire/service_constants.h"

namespace harvo {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kAmp = "&amp;";
constexpr unsigned kDocumentParse =
    kUndecodedParse | pugi::parse_doctype | pugi::parse_ws_pcdata | pugi::parse_declaration;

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

// Tells whether a position lies in a comment, a CDATA section or a processing
// instruction, where an "&" needs to start no reference. Sections are found
// wherever a "<" opens one, as far as their first terminator; one left open
// runs to the end. Asked for positions in increasing order, it scans the text
// once.
class MarkupSections final {
public:
    explicit MarkupSections(std::string_view text) : m_text(text) {}

    bool Contains(std::size_t at) {
        for (;;) {
            if (at < m_scanned) {
                return at >= m_sectionStart && at < m_sectionEnd;
            }
            const std::size_t open = m_text.find('<', m_scanned);
            if (open == std::string_view::npos || open > at) {
                m_scanned = open == std::string_view::npos ? m_text.size() : open;
                continue;
            }
            const std::string_view rest = m_text.substr(open);
            std::string_view end;
            if (rest.starts_with("<!--")) {
                end = "-->";
            } else if (rest.starts_with("<![CDATA[")) {
                end = "]]>";
            } else if (rest.starts_with("<?")) {
                end = "?>";
            }
            if (end.empty()) {
                m_scanned = open + 1;
                continue;
            }
            const std::size_t close = m_text.find(end, open + 2);
            m_sectionStart = open;
            m_sectionEnd = close == std::string_view::npos ? m_text.size() : close + end.size();
            m_scanned = m_sectionEnd;
        }
    }

private:
    std::string_view m_text;
    std::size_t m_scanned = 0;
    std::size_t m_sectionStart = 0;
    std::size_t m_sectionEnd = 0;
};

// Whether the "&" at `rest`'s start is a character reference to a character
// XML does not allow, read as the readers read texts: either at once, or
// after the service's second escaping of "&" is undone ("&amp;#0;").
bool RefersToNoXmlCharacter(std::string_view rest) {
    std::optional<std::uint32_t> code = ReferencedCharacter(rest.substr(1));
    if (!code && rest.starts_with(kAmp)) {
        code = ReferencedCharacter(rest.substr(kAmp.size()));
    }
    return code && !IsXmlCharacter(*code);
}

// What the scan over the "&"s found wrong first.
struct AmpersandFault {
    enum class Kind { None, Stray, NoXmlCharacter };
    Kind kind = Kind::None;
    std::size_t at = std::string_view::npos;
};

// One scan over every "&" of the document: it gives the payload from
// `payloadStart` on to `payload` with each "&amp;" undone, and finds the first
// "&" outside comments, CDATA sections and processing instructions that
// starts no reference (which the parser itself would let pass) or refers to a
// character XML does not allow (which the parser would decode, and a NUL would
// cut the text at). The payload stops short at it.
AmpersandFault ScanAmpersands(std::string_view text, std::size_t payloadStart,
                              const AnswerDocument::PayloadSink& payload) {
    MarkupSections sections(text);
    std::size_t written = payloadStart;
    for (std::size_t at = text.find('&'); at != std::string_view::npos;
         at = text.find('&', at + 1)) {
        const std::string_view rest = text.substr(at);
        if (ReferenceLength(rest) == 0 && !sections.Contains(at)) {
            return {AmpersandFault::Kind::Stray, at};
        }
        if ((rest.starts_with("&#") || rest.starts_with("&amp;#")) &&
            RefersToNoXmlCharacter(rest) && !sections.Contains(at)) {
            return {AmpersandFault::Kind::NoXmlCharacter, at};
        }
        if (payload && at >= payloadStart && rest.starts_with(kAmp)) {
            payload(text.substr(written, at + 1 - written));
            written = at + kAmp.size();
        }
    }
    if (payload) {
        payload(text.substr(written));
    }
    return {};
}

// The text and CDATA directly inside an element, decoded as XML reads it.
std::string DecodedDirectText(const pugi::xml_node& node) {
    std::string text;
    std::string scratch;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += DecodeXmlText(
                child.value(), XmlTextForm::Xml,
                child.type() == pugi::node_cdata ? XmlTextKind::Cdata : XmlTextKind::Text, scratch);
        }
    }
    return text;
}

} // namespace

AnswerDocument AnswerDocument::Check(std::string text, std::string_view answerRoot,
                                     const PayloadSink& payload) {
    AnswerDocument checked;
    auto refuse = [&](std::string why) {
        checked.m_refusal = std::move(why);
        checked.m_parsed.reset();
        return checked;
    };
    try {
        auto parsed = std::make_shared<ParsedXml>();
        parsed->text = std::move(text);
        parsed->form = XmlTextForm::ServiceAnswer;
        const std::string_view document = Trimmed(parsed->text);
        if (document.empty()) {
            return refuse("the returnValue holds no document");
        }
        const XmlShapeFault shape = CheckXmlShape(document);
        if (shape == XmlShapeFault::TooDeep) {
            return refuse("the answer document nests deeper than " + std::to_string(kMaxXmlDepth) +
                          " levels");
        }
        if (shape == XmlShapeFault::TooDense) {
            return refuse("the answer document holds more elements than its size allows (" +
                          std::to_string(CountXmlElements(document)) + " in " +
                          std::to_string(document.size()) + " bytes)");
        }
        // The payload is given out before the parser writes into the text.
        if (payload) {
            payload(wire::kReturnValueStart);
        }
        const std::size_t payloadStart =
            static_cast<std::size_t>(WithoutDeclaration(document).data() - document.data());
        const AmpersandFault fault = ScanAmpersands(document, payloadStart, payload);
        if (payload && fault.kind == AmpersandFault::Kind::None) {
            payload(wire::kReturnValueEnd);
        }

        pugi::xml_document& tree = parsed->document;
        const pugi::xml_parse_result result =
            tree.load_buffer_inplace(const_cast<char*>(document.data()), document.size(),
                                     kDocumentParse, pugi::encoding_utf8);
        if (!result) {
            return refuse(std::string("the answer document is not well-formed XML (") +
                          result.description() + " at byte " + std::to_string(result.offset) + ")");
        }
        pugi::xml_node root;
        std::string scratch;
        for (const pugi::xml_node node : tree.children()) {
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
            case pugi::node_cdata: {
                const XmlTextKind kind =
                    node.type() == pugi::node_cdata ? XmlTextKind::Cdata : XmlTextKind::Text;
                if (!Trimmed(DecodeXmlText(node.value(), XmlTextForm::Xml, kind, scratch))
                         .empty()) {
                    return refuse("the answer document has text outside its root element");
                }
                break;
            }
            default:
                break;
            }
        }
        if (!root) {
            return refuse("the answer document has no root element");
        }
        if (fault.kind == AmpersandFault::Kind::Stray) {
            return refuse("the answer document is not well-formed XML (an \"&\" that starts no "
                          "reference at byte " +
                          std::to_string(fault.at) + ")");
        }
        if (fault.kind == AmpersandFault::Kind::NoXmlCharacter) {
            const std::string_view reference = document.substr(fault.at);
            const std::size_t digits = reference.starts_with(kAmp) ? kAmp.size() : 1;
            return refuse("the answer document refers to a character XML does not allow (" +
                          std::string(reference.substr(0, reference.find(';', digits) + 1)) +
                          " at byte " + std::to_string(fault.at) + ")");
        }
        if (!answerRoot.empty() && root.name() != answerRoot) {
            return refuse("the answer document's root is " + std::string(root.name()) + ", not " +
                          std::string(answerRoot));
        }
        checked.m_code = DecodedDirectText(root.child(std::string(wire::kCodeElement).c_str()));
        checked.m_message =
            DecodedDirectText(root.child(std::string(wire::kMessageElement).c_str()));
        checked.m_root = root;
        checked.m_parsed = std::move(parsed);
        return checked;
    } catch (const std::bad_alloc&) {
        return refuse("the answer document does not fit into memory");
    }
}

XmlCursor AnswerDocument::root() const {
    return m_parsed ? CursorOn(m_parsed, m_root) : XmlCursor();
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
