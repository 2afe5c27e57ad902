#include "server/soap_response.h"

#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo::server {

namespace {
constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">";
} // namespace

std::string SoapResponse::Answer(std::string_view document) {
    const std::string escaped = EscapeXmlMarkup(document);
    std::string text;
    text.reserve(escaped.size() + 256);
    text += kEnvelopeStart;
    text += "<env:Body><ns0:processRequestResponse xmlns:ns0=\"";
    text += wire::kServiceNamespace;
    text += "\">";
    text += wire::kReturnValueStart;
    text += escaped;
    text += wire::kReturnValueEnd;
    text += "</ns0:processRequestResponse></env:Body>";
    text += wire::kEnvelopeEnd;
    return text;
}

std::string SoapResponse::Fault(std::string_view faultCode, std::string_view faultString) {
    std::string text(kEnvelopeStart);
    text += "<env:Body><env:Fault><faultcode>env:";
    text += EscapeXmlText(faultCode);
    text += "</faultcode><faultstring>";
    text += EscapeXmlText(faultString);
    text += "</faultstring></env:Fault></env:Body>";
    text += wire::kEnvelopeEnd;
    return text;
}

} // namespace harvo::server
