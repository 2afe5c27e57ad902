// gsoap ns service name: ZEVGenericWebService
// gsoap ns service style: rpc
// gsoap ns service encoding: literal
// gsoap ns service namespace: urn:ZEV
// gsoap ns schema namespace: urn:ZEV
// gsoap ns schema form: unqualified
// gsoap ns service method-action: processRequest "urn:ZEV#processRequest"
//  gSOAP writes a single underscore of a name as "-"; _USCORE keeps it.
int ns__processRequest(std::string String_USCORE1, std::string String_USCORE2,
                       std::string& returnValue);
