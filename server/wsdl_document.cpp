/*
 * Builds the WSDL document for a service with one operation, processRequest, which takes two
 * strings and returns one string, bound as rpc/literal SOAP over HTTP. Everything is fixed text
 * except the endpoint address, inserted between the two literals.
 */
#include "server/wsdl_document.h"

#include "wire/xml_escape.h"

namespace harvo::server {

std::string WsdlDocument::Text(std::string_view address) {
    // The literal stops just after the opening quote of the location attribute, and the second one
    // starts with the closing quote. Nothing may come before the XML declaration, not even a line
    // break.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<definitions name="ZEVGenericWebService" targetNamespace="urn:ZEV"
    xmlns="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:tns="urn:ZEV"
    xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <message name="ZEVGenericWebServiceIF_processRequest">
    <part name="String_1" type="xsd:string"/>
    <part name="String_2" type="xsd:string"/>
  </message>
  <message name="ZEVGenericWebServiceIF_processRequestResponse">
    <part name="returnValue" type="xsd:string"/>
  </message>
  <portType name="ZEVGenericWebServiceIF">
    <operation name="processRequest" parameterOrder="String_1 String_2">
      <input message="tns:ZEVGenericWebServiceIF_processRequest"/>
      <output message="tns:ZEVGenericWebServiceIF_processRequestResponse"/>
    </operation>
  </portType>
  <binding name="ZEVGenericWebServiceIFBinding" type="tns:ZEVGenericWebServiceIF">
    <soap:binding transport="http://schemas.xmlsoap.org/soap/http" style="rpc"/>
    <operation name="processRequest">
      <soap:operation soapAction="processRequest"/>
      <input><soap:body use="literal" namespace="urn:ZEV"/></input>
      <output><soap:body use="literal" namespace="urn:ZEV"/></output>
    </operation>
  </binding>
  <service name="ZEVGenericWebService">
    <port name="ZEVGenericWebServiceIFPort" binding="tns:ZEVGenericWebServiceIFBinding">
      <soap:address location=")";
    // Unescaped, an address holding & would make the document ill-formed.
    text += EscapeXmlText(address);
    text += R"("/>
    </port>
  </service>
</definitions>
)";
    return text;
}

} // namespace harvo::server
