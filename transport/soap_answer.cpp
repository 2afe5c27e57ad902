/*
 * Sorts the text of an HTTP answer into one of three kinds through a chain of checks, and the
 * first check that fails ends the reading with its reason. Scans of the raw text come first, then
 * the parse, then the walk from the envelope through the Body to the value. The parsed tree lives
 * only inside Read; what the caller needs is put into the returned object as its own strings.
 */
#include "transport/soap_answer.h"

#include <new>

#include <pugixml.hpp>

#include "transport/xml_characters.h"
#include "transport/xml_depth_check.h"
#include "transport/xml_names.h"
#include "wire/service_constants.h"

namespace harvo {
namespace {

// Document type declarations are parsed only to be refused: SOAP forbids them
// and no entity they declare is ever expanded.
constexpr unsigned kEnvelopeParse = pugi::parse_default | pugi::parse_doctype;

// Stores the reason and hands back the kind, so a refusal cannot set one without the other.
SoapAnswer::Kind Refuse(std::string& reason, std::string text) {
    reason = std::move(text);
    return SoapAnswer::Kind::Unreadable;
}

} // namespace

SoapAnswer SoapAnswer::Read(std::string_view text) {
    SoapAnswer answer;
    std::string& reason = answer.m_reason;
    // Returns a copy of the answer, which is cheap because the value is filled in only at the very
    // end.
    auto refuse = [&](std::string why) {
        answer.m_kind = Refuse(reason, std::move(why));
        return answer;
    };
    if (text.empty()) {
        return refuse("the answer is empty");
    }
    // Depth and element count are checked on the text, before the parser spends memory on a tree.
    const XmlShapeFault shape = CheckXmlShape(text);
    if (shape == XmlShapeFault::TooDeep) {
        return refuse("the answer nests deeper than " + std::to_string(kMaxXmlDepth) + " levels");
    }
    if (shape == XmlShapeFault::TooDense) {
        return refuse("the answer holds more elements than its size allows (" +
                      std::to_string(CountXmlElements(text)) + " in " +
                      std::to_string(text.size()) + " bytes)");
    }
    // With the reference at byte 10 and its semicolon at byte 14, the length is 14 + 1 - 10 = 5.
    // Without a semicolon npos + 1 wraps to 0, the length becomes huge and substr stops at the end
    // of the text; the reason quotes at most 24 characters.
    if (const std::size_t at = FindReferenceToNoXmlCharacter(text); at != std::string_view::npos) {
        const std::string_view reference = text.substr(at, text.find(';', at) + 1 - at);
        return refuse("the answer refers to a character XML does not allow (" +
                      std::string(reference.substr(0, 24)) + " at byte " + std::to_string(at) +
                      ")");
    }
    try {
        pugi::xml_document document;
        // load_buffer parses a copy, so the caller's text stays whole for the logs.
        const pugi::xml_parse_result parsed =
            document.load_buffer(text.data(), text.size(), kEnvelopeParse, pugi::encoding_utf8);
        if (!parsed) {
            return refuse(std::string("the answer is not well-formed XML (") +
                          parsed.description() + " at byte " + std::to_string(parsed.offset) + ")");
        }
        for (const pugi::xml_node node : document.children()) {
            if (node.type() == pugi::node_doctype) {
                return refuse("the answer holds a document type declaration");
            }
        }
        const pugi::xml_node envelope = document.document_element();
        if (LocalName(envelope) != "Envelope" ||
            NamespaceUri(envelope) != wire::kSoapEnvelopeNamespace) {
            return refuse("the answer is not a SOAP 1.1 envelope");
        }
        const pugi::xml_node body = ChildByLocalName(envelope, "Body");
        if (!body || NamespaceUri(body) != wire::kSoapEnvelopeNamespace) {
            return refuse("the SOAP envelope has no Body");
        }
        // The whole Body is searched before a wrapper is chosen, so a Fault behind another element
        // still wins. The reason stays empty for it.
        for (const pugi::xml_node child : body.children()) {
            if (child.type() == pugi::node_element && LocalName(child) == "Fault" &&
                NamespaceUri(child) == wire::kSoapEnvelopeNamespace) {
                answer.m_kind = Kind::Fault;
                return answer;
            }
        }
        pugi::xml_node wrapper;
        // Text directly in the Body is skipped; the first element is taken, and its namespace
        // decides, not its name.
        for (const pugi::xml_node child : body.children()) {
            if (child.type() == pugi::node_element) {
                wrapper = child;
                break;
            }
        }
        if (!wrapper || NamespaceUri(wrapper) != wire::kServiceNamespace) {
            return refuse("the SOAP Body holds no answer in the namespace " +
                          std::string(wire::kServiceNamespace));
        }
        const pugi::xml_node value = ChildByLocalName(wrapper, wire::kReturnElement);
        if (!value) {
            return refuse("the answer has no returnValue");
        }
        // A multi-ref answer (SOAP encoding's section 5) puts the value into
        // another element of the Body and only refers to it.
        if (const pugi::xml_attribute href = value.attribute("href")) {
            return refuse("the returnValue is a multi-ref reference (href=\"" +
                          std::string(std::string_view(href.value()).substr(0, 64)) +
                          "\"), not the answer's text");
        }
        // An answer document that was not escaped shows up here as child elements. An empty
        // returnValue passes and becomes a Result, leaving its content for the caller to judge.
        if (HasChildElement(value)) {
            return refuse("the returnValue holds elements, not text");
        }
        answer.m_returnValue = DirectText(value);
        answer.m_kind = Kind::Result;
        return answer;
    } catch (const std::bad_alloc&) {
        // The tree is already destroyed when this handler runs, so its memory is free again for
        // the reason.
        return refuse("the answer does not fit into memory");
    }
}

} // namespace harvo
