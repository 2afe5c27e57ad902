#pragma once

#include <string>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/service_operations.h"

namespace harvo::server {

class RequestLog;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Turns one complete HTTP request into its answer: POST on
// /<web path>/ZEVGenericWebService for processRequest, GET ...?WSDL for the
// service description. Faults go out as HTTP 500 with env:Fault. Knows nothing
// of sockets or limits; the session has enforced those already.
class ServiceEndpoint final {
public:
    ServiceEndpoint(const ServiceOperations& operations, RequestLog& log);

    // The address the WSDL names when the request's Host header is unusable;
    // set once, before serving.
    void setDefaultAddress(std::string address) { m_defaultAddress = std::move(address); }

    HttpResponse Handle(const HttpRequest& request, const std::string& client) const;

private:
    HttpResponse Post(const HttpRequest& request, const std::string& client) const;

    const ServiceOperations& m_operations;
    RequestLog& m_log;
    std::string m_defaultAddress;
};

} // namespace harvo::server
