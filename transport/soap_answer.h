#pragma once

#include <string>
#include <string_view>

namespace harvo {

// The SOAP 1.1 answer to processRequest, read with the XML parser and
// namespaces, so any SOAP stack's answer reads alike: the Envelope and Body in
// the SOAP 1.1 envelope namespace under any prefix, a Fault in that namespace
// anywhere in the Body, otherwise the response wrapper in the operation's
// namespace and its returnValue by local name, whatever its namespace or
// attributes. The returnValue's text is decoded by the parser: entities,
// character references and CDATA sections alike.
class SoapAnswer final {
public:
    enum class Kind {
        Result,     // the returnValue's text is there
        Fault,      // a SOAP fault
        Unreadable, // not a SOAP answer of the operation; reason() says why
    };

    // `text` is the whole HTTP answer as UTF-8.
    static SoapAnswer Read(std::string_view text);

    Kind kind() const { return m_kind; }
    const std::string& reason() const { return m_reason; }
    // The decoded text of returnValue (for Kind::Result).
    std::string& returnValue() { return m_returnValue; }

private:
    Kind m_kind = Kind::Unreadable;
    std::string m_reason;
    std::string m_returnValue;
};

} // namespace harvo
