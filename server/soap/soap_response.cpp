/*
 * Builds the two kinds of SOAP reply as strings. Both share the envelope start and end and differ
 * in the Body between them.
 */
#include "server/soap/soap_response.h"

#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo::server {

namespace {

void AppendEnvelopeStart(std::string& text) {
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"";
    text += wire::kSoapEnvelopeNamespace;
    text += "\">";
}

} // namespace

std::string SoapResponse::Answer(std::string_view document) {
    // One escaping turns "<a>" into "&lt;a&gt;", so the document travels as text inside
    // returnValue and the receiver's XML parser restores it.
    const std::string escaped = EscapeXmlMarkup(document);
    std::string text;
    text.reserve(escaped.size() + 256);
    AppendEnvelopeStart(text);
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
    std::string text;
    AppendEnvelopeStart(text);
    // The "env:" prefix is added here, so callers pass the bare code: "Client" becomes
    // "env:Client".
    text += "<env:Body><env:Fault><faultcode>env:";
    text += EscapeXmlText(faultCode);
    text += "</faultcode><faultstring>";
    text += EscapeXmlText(faultString);
    text += "</faultstring></env:Fault></env:Body>";
    text += wire::kEnvelopeEnd;
    return text;
}

} // namespace harvo::server
