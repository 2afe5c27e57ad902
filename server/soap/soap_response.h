#pragma once

#include <string>
#include <string_view>

namespace harvo::server {

// The SOAP 1.1 answers of the service, always with the "env" prefix and an
// unqualified returnValue: the handheld reads any prefix, but devices that find
// faults and the envelope's end by "env:Fault" and "</env:Envelope>" rely on it.
class SoapResponse final {
public:
    // processRequestResponse whose returnValue holds the answer document
    // escaped for "&", "<" and ">" only. `document` must start with the
    // answer declaration, which older devices skip by its length.
    static std::string Answer(std::string_view document);
    static std::string Fault(std::string_view faultCode, std::string_view faultString);
};

} // namespace harvo::server
