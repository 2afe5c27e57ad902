#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace harvo::server {

// A refusal of the SOAP layer: answered as env:Fault with HTTP 500.
struct SoapFault {
    // "Client" when the request is at fault, "Server" otherwise.
    std::string faultCode;
    std::string faultString;
};

// One processRequest call taken out of its SOAP 1.1 envelope: the service
// header (String_1) and the request document (String_2), both as the document
// texts they were before the sender escaped them into the envelope.
struct SoapRequest final {
    std::string operation;
    std::string header;
    std::string body;

    // Reads the envelope by namespaces and local names, so any prefix a SOAP
    // client chooses is accepted.
    static std::variant<SoapRequest, SoapFault> Parse(std::string_view envelope);
};

} // namespace harvo::server
