#pragma once

#include <string>
#include <string_view>

namespace harvo::server {

// The SOAP 1.1 answers of the service, always with the "env" prefix: the client
// finds faults and the end of the envelope by "env:Fault" and
// "</env:Envelope>".
class SoapResponse final {
public:
    // processRequestResponse whose returnValue holds the answer document
    // escaped for "&", "<" and ">" only. `document` must start with the
    // answer declaration, which the client skips by its length.
    static std::string Answer(std::string_view document);
    static std::string Fault(std::string_view faultCode, std::string_view faultString);
};

} // namespace harvo::server
