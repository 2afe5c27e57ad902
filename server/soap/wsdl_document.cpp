#include "server/soap/wsdl_document.h"

#include "wire/xml_escape.h"

namespace harvo::server {

// An RPC/literal description of the one operation. The empty types section,
// the absolute SOAP action and messages named after the operation and its
// answer are what WSDL tools that generate servers as well as clients
// (node-soap, gSOAP, zeep, PHP, SOAP::Lite) need to read it alike; the service
// still accepts the handheld's plain "processRequest" action.
std::string WsdlDocument::Text(std::string_view address) {
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<wsdl:definitions name="ZEVGenericWebService" targetNamespace="urn:ZEV"
    xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:tns="urn:ZEV"
    xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <wsdl:types/>
  <wsdl:message name="processRequest">
    <wsdl:part name="String_1" type="xsd:string"/>
    <wsdl:part name="String_2" type="xsd:string"/>
  </wsdl:message>
  <wsdl:message name="processRequestResponse">
    <wsdl:part name="returnValue" type="xsd:string"/>
  </wsdl:message>
  <wsdl:portType name="ZEVGenericWebServiceIF">
    <wsdl:operation name="processRequest" parameterOrder="String_1 String_2">
      <wsdl:input message="tns:processRequest"/>
      <wsdl:output message="tns:processRequestResponse"/>
    </wsdl:operation>
  </wsdl:portType>
  <wsdl:binding name="ZEVGenericWebServiceIFBinding" type="tns:ZEVGenericWebServiceIF">
    <soap:binding transport="http://schemas.xmlsoap.org/soap/http" style="rpc"/>
    <wsdl:operation name="processRequest">
      <soap:operation soapAction="urn:ZEV#processRequest"/>
      <wsdl:input><soap:body use="literal" namespace="urn:ZEV"/></wsdl:input>
      <wsdl:output><soap:body use="literal" namespace="urn:ZEV"/></wsdl:output>
    </wsdl:operation>
  </wsdl:binding>
  <wsdl:service name="ZEVGenericWebService">
    <wsdl:port name="ZEVGenericWebServiceIFPort" binding="tns:ZEVGenericWebServiceIFBinding">
      <soap:address location=")";
    text += EscapeXmlText(address);
    text += R"("/>
    </wsdl:port>
  </wsdl:service>
</wsdl:definitions>
)";
    return text;
}

} // namespace harvo::server
