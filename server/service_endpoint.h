#pragma once

#include <optional>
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

    // `remembered`, when given, receives the write whose answer this is, to
    // be marked undelivered when the client does not get it.
    HttpResponse Handle(const HttpRequest& request, const std::string& client,
                        std::optional<ServiceOutcome::Remembered>* remembered = nullptr) const;
    void MarkDelivered(const ServiceOutcome::Remembered& write) const {
        m_operations.MarkDelivered(write);
    }
    void MarkUndelivered(const ServiceOutcome::Remembered& write) const {
        m_operations.MarkUndelivered(write);
    }

private:
    HttpResponse Post(const HttpRequest& request, const std::string& client,
                      std::optional<ServiceOutcome::Remembered>* remembered) const;

    const ServiceOperations& m_operations;
    RequestLog& m_log;
    std::string m_defaultAddress;
};

} // namespace harvo::server
