#pragma once

#include <string>
#include <string_view>

namespace harvo::server {

// The WSDL 1.1 description of the one operation processRequest(String_1,
// String_2) -> returnValue in urn:ZEV (RPC style, literal), so standard SOAP
// clients can call the service.
class WsdlDocument final {
public:
    // `address` is the service's URL as the client reached it.
    static std::string Text(std::string_view address);
};

} // namespace harvo::server
