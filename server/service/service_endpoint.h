#pragma once

#include <functional>
#include <optional>
#include <string>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/service/service_operations.h"

namespace harvo::server {

class OperationRunner;
class RequestLog;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Turns one complete HTTP request into its answer: POST on
// /<web path>/ZEVGenericWebService for processRequest, GET ...?WSDL for the
// service description. Faults go out as HTTP 500 with env:Fault. Knows nothing
// of sockets or limits; the session has enforced those already. Never waits
// for the database: the operations run through the OperationRunner.
class ServiceEndpoint final {
public:
    ServiceEndpoint(OperationRunner& runner, RequestLog& log);

    // The address the WSDL names for a connection whose own is unknown;
    // set once, before serving.
    void setDefaultAddress(std::string address) { m_defaultAddress = std::move(address); }
    // The address every WSDL names (--wsdl-address, for a service reached
    // through a proxy); set once, before serving.
    void setPublicAddress(std::string address) { m_publicAddress = std::move(address); }

    // Runs the rest of a request on the caller's own thread, at once when
    // called there, else later.
    using Resume = std::function<void(std::function<void()>)>;
    // The answer, and the write whose answer it is (to be marked undelivered
    // when the client does not get it). No answer: the connection is closed
    // without one, as whether the write was made is unknown.
    using Answered =
        std::function<void(std::optional<HttpResponse>, std::optional<ServiceOutcome::Remembered>)>;

    // Answers `request` through `answered`, called through `resume`: at once
    // for all but a request that has to wait for the database.
    // `local` is the address ("HOST:PORT") the connection reached, which the
    // WSDL names unless another is set.
    void Handle(const HttpRequest& request, const std::string& client, const std::string& local,
                const Resume& resume, Answered answered) const;
    void MarkDelivered(const ServiceOutcome::Remembered& write) const;
    void MarkUndelivered(const ServiceOutcome::Remembered& write) const;

private:
    void Post(const HttpRequest& request, const std::string& client, const Resume& resume,
              Answered answered) const;

    OperationRunner& m_runner;
    RequestLog& m_log;
    std::string m_defaultAddress;
    std::string m_publicAddress;
};

} // namespace harvo::server
