#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transport/status.h"

namespace harvo {

// Builds the one-line text of a SOAP 1.1 request by concatenation. It escapes
// nothing: body text must already be valid character data. The server finds
// the parameters by exact text, so the order of attributes and the absence of
// white space between tags are part of the protocol.
class SoapEnvelope final {
public:
    using OptionalText = std::optional<std::string_view>;

    Status Reset();
    // The declaration names `encoding`, or ISO-8859-1 when none is given.
    Status BeginEnvelope(OptionalText encoding = std::nullopt);
    Status EndEnvelope();
    Status BeginBody();
    Status EndBody();
    Status BodyStartElement(std::string_view name, OptionalText namespaceName = std::nullopt,
                            OptionalText prefix = std::nullopt);
    Status BodyEndElement(std::string_view name, OptionalText prefix = std::nullopt);
    Status BodyText(OptionalText text);
    // Start tag, text and an end tag without prefix.
    Status BodyElement(std::string_view name, OptionalText namespaceName, OptionalText prefix,
                       OptionalText text);
    Status Assemble();
    const std::string& GetMessage() const { return m_message; }

private:
    std::string m_prolog;
    std::string m_closing;
    // No operation fills a SOAP header; it stays empty.
    std::string m_header;
    std::string m_body;
    std::string m_message;
};

} // namespace harvo
