#pragma once

#include <string>
#include <utility>

namespace harvo::server {

// What XmlInput::Parse made of a text from outside: a document to read, or
// the reason it was refused.
class XmlParseResult final {
public:
    static XmlParseResult Accepted() { return XmlParseResult(true, {}); }
    static XmlParseResult Refused(std::string reason) {
        return XmlParseResult(false, std::move(reason));
    }

    // Whether the document was parsed and may be read.
    bool accepted() const { return m_accepted; }
    // Why the text was refused; empty when it was accepted.
    const std::string& reason() const { return m_reason; }

private:
    XmlParseResult(bool accepted, std::string reason)
        : m_accepted(accepted), m_reason(std::move(reason)) {}

    bool m_accepted;
    std::string m_reason;
};

} // namespace harvo::server
