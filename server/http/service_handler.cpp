/*
 * Joins the listener's handler interface to the service endpoint: requests, and the later word on
 * whether a remembered write's answer was delivered, are passed straight through, while refusals
 * are built here without calling the endpoint.
 */
#include "server/http/service_handler.h"

#include <boost/beast/http/field.hpp>

namespace harvo::server {

namespace http = boost::beast::http;

// Returns no early answer and leaves the body limit untouched, whatever the head says.
std::optional<HttpResponse> ServiceHandler::BeforeBody(const HttpRequest&, std::size_t&) const {
    return std::nullopt;
}

void ServiceHandler::Handle(const HttpRequest& request, const std::string& client,
                            const std::string& local, const ServiceEndpoint::Resume& resume,
                            ServiceEndpoint::Answered answered) const {
    m_endpoint.Handle(request, client, local, resume, std::move(answered));
}

void ServiceHandler::MarkDelivered(const ServiceOutcome::Remembered& write) const {
    m_endpoint.MarkDelivered(write);
}

void ServiceHandler::MarkUndelivered(const ServiceOutcome::Remembered& write) const {
    m_endpoint.MarkUndelivered(write);
}

HttpResponse ServiceHandler::Refusal(http::status status) const {
    HttpResponse response(status, 11);
    response.set(http::field::server, "harvo-server");
    response.set(http::field::content_type, "text/plain");
    // HTTP/1.1 connections persist by default, so the close must be stated in the response.
    response.keep_alive(false);
    response.body() = std::string(http::obsolete_reason(status)) + "\n";
    response.prepare_payload();
    return response;
}

} // namespace harvo::server
