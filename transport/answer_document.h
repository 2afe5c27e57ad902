#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "transport/parsed_xml.h"
#include "transport/xml_cursor.h"

namespace harvo {

// The answer document a returnValue carries, checked before anything of it is
// read: a well-formed document with one root element of the expected name, no
// document type declaration, nested no deeper than the parser may go. Only
// such a document yields a code, a message and the root element the message's
// reader fills its records from; anything else is refused with the reason. The
// document is parsed once, in place in the text it came in.
class AnswerDocument final {
public:
    // Receives the payload (see Payload) in parts, in order.
    using PayloadSink = std::function<void(std::string_view)>;

    // `text` is the returnValue's decoded text, which the document is parsed
    // in; `answerRoot` the root element the message expects (empty: any
    // root). `payload`, when set, is given the payload before the parser takes
    // the text, so the response log needs no copy of it; for a document that
    // is then refused it may stop short.
    static AnswerDocument Check(std::string text, std::string_view answerRoot,
                                const PayloadSink& payload = {});

    bool readable() const { return !m_refusal; }
    // Why the document was refused.
    const std::string& refusal() const { return *m_refusal; }
    // The texts of the root's Code and Message children, decoded by the
    // parser; empty when there are none.
    const std::string& code() const { return m_code; }
    const std::string& message() const { return m_message; }
    // The root element of a readable document, the empty cursor otherwise. Its
    // texts read as XmlTextForm::ServiceAnswer: exactly as a parse of the
    // payload gives them. The cursor keeps the document alive.
    XmlCursor root() const;

    // The payload the response log holds: one returnValue element around the
    // document without its declaration, with the service's second escaping of
    // "&" undone, as the readers have always been handed it.
    static std::string Payload(std::string_view text);

private:
    std::optional<std::string> m_refusal;
    std::string m_code;
    std::string m_message;
    std::shared_ptr<const ParsedXml> m_parsed;
    pugi::xml_node m_root;
};

} // namespace harvo
