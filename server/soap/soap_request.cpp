/*
 * Unwraps a SOAP call step by step: parse, envelope, body, operation, parameters. The first check
 * that fails returns a "Client" fault, so later steps can rely on the nodes found before them.
 */
#include "server/soap/soap_request.h"

#include <pugixml.hpp>

#include "server/soap/xml_input.h"
#include "wire/service_constants.h"

namespace harvo::server {

std::variant<SoapRequest, SoapFault> SoapRequest::Parse(std::string_view envelope) {
    auto fault = [](std::string text) { return SoapFault{"Client", std::move(text)}; };
    if (envelope.empty()) {
        return fault("The request has no SOAP envelope.");
    }
    pugi::xml_document document;
    const XmlParseResult read = XmlInput::Parse(envelope, document);
    if (!read.accepted()) {
        return fault("The SOAP envelope cannot be read: " + read.reason() + ".");
    }
    const pugi::xml_node root = document.document_element();
    // Both name and namespace must match, so an Envelope element from another SOAP version is
    // refused here.
    if (XmlInput::LocalName(root) != "Envelope" ||
        XmlInput::NamespaceUri(root) != wire::kSoapEnvelopeNamespace) {
        return fault("The request is not a SOAP 1.1 envelope.");
    }
    const pugi::xml_node body = XmlInput::Child(root, "Body");
    if (!body || XmlInput::NamespaceUri(body) != wire::kSoapEnvelopeNamespace) {
        return fault("The SOAP envelope has no Body.");
    }
    // Only the first element in the Body is looked at; siblings after it are ignored.
    const pugi::xml_node call = XmlInput::FirstElement(body);
    if (!call || XmlInput::LocalName(call) != wire::kOperationName ||
        XmlInput::NamespaceUri(call) != wire::kServiceNamespace) {
        return fault("The SOAP Body does not call processRequest in urn:ZEV.");
    }
    const pugi::xml_node header = XmlInput::Child(call, wire::kHeaderParameter);
    const pugi::xml_node request = XmlInput::Child(call, wire::kBodyParameter);
    // Presence is enough: an empty parameter element passes and yields an empty string.
    if (!header || !request) {
        return fault("processRequest needs the parameters String_1 and String_2.");
    }
    SoapRequest parsed;
    // The fields are copies because the nodes and LocalName's view point into the local document,
    // which is destroyed on return.
    parsed.operation = std::string(XmlInput::LocalName(call));
    parsed.header = XmlInput::Text(header);
    parsed.body = XmlInput::Text(request);
    return parsed;
}

} // namespace harvo::server
