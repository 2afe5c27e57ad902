#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harvo {

// The answer document a returnValue carries, checked before anything of it is
// read: a well-formed document with one root element of the expected name, no
// document type declaration, nested no deeper than the parser may go. Only
// such a document yields a code, a message and the payload handed to the
// message's reader; anything else is refused with the reason.
class AnswerDocument final {
public:
    // `text` is the returnValue's decoded text; `answerRoot` the root element
    // the message expects (empty: any root).
    static AnswerDocument Check(std::string_view text, std::string_view answerRoot);

    bool readable() const { return !m_refusal; }
    // Why the document was refused.
    const std::string& refusal() const { return *m_refusal; }
    // The texts of the root's Code and Message children, decoded by the
    // parser; empty when there are none.
    const std::string& code() const { return m_code; }
    const std::string& message() const { return m_message; }

    // The payload handed to a reader: one returnValue element around the
    // document without its declaration. The readers and the response log have
    // always seen the service's second escaping of "&" undone here, and their
    // decoded-text step undoes the rest, so that pass is kept.
    static std::string Payload(std::string_view text);

private:
    std::optional<std::string> m_refusal;
    std::string m_code;
    std::string m_message;
};

} // namespace harvo
