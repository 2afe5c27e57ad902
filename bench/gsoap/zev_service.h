// The warehouse service's one operation as gSOAP declares it, the input of
// soapcpp2 for the benchmarks' anchor client and server.
// gsoap ns service name: ZEV
// gsoap ns service style: rpc
// gsoap ns service encoding: literal
// gsoap ns service namespace: urn:ZEV
// gsoap ns schema namespace: urn:ZEV
// gsoap ns schema form: unqualified
// "_USCORE" stands for an underscore in the element names.
int ns__processRequest(std::string String_USCORE1, std::string String_USCORE2,
                       std::string& returnValue);
