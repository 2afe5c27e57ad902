#pragma once

#include <string>
#include <string_view>

namespace harvo::server {

class WarehouseStore;

// What one processRequest call came to: an answer document (which may carry a
// refusal) or a SOAP fault, and what the request log shows of it.
struct ServiceOutcome {
    enum class Kind { Answer, Fault };
    Kind kind = Kind::Answer;
    // The answer document, or the fault string.
    std::string text;
    std::string faultCode;
    std::string device;
    std::string function;
    // "OK", or the refusal's code.
    std::string code = "OK";
};

// The ten service functions: reads the service header and the request
// document, checks the function against the header, calls the store and writes
// the answer document in the shapes the client reads. Never throws.
class ServiceOperations final {
public:
    ServiceOperations(WarehouseStore& store, std::string namespaceBase);

    ServiceOutcome Handle(std::string_view header, std::string_view body) const;

private:
    WarehouseStore& m_store;
    std::string m_namespaceBase;
};

} // namespace harvo::server
