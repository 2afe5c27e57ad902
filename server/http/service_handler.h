/*
 * Adapts a ServiceEndpoint to the HttpHandler interface, adding only the plain refusals that need
 * no endpoint.
 */
#pragma once

#include "server/http/http_handler.h"
#include "server/service/service_endpoint.h"

namespace harvo::server {

// The handheld service on a listener: every request goes to the endpoint.
class ServiceHandler final : public HttpHandler {
public:
    explicit ServiceHandler(const ServiceEndpoint& endpoint) : m_endpoint(endpoint) {}

    // Both arguments are ignored: no request is answered from its head alone, and bodyLimit keeps
    // the value it came with.
    std::optional<HttpResponse> BeforeBody(const HttpRequest& head,
                                           std::size_t& bodyLimit) const override;
    void Handle(const HttpRequest& request, const std::string& client, const std::string& local,
                const ServiceEndpoint::Resume& resume,
                ServiceEndpoint::Answered answered) const override;
    void MarkDelivered(const ServiceOutcome::Remembered& write) const override;
    void MarkUndelivered(const ServiceOutcome::Remembered& write) const override;
    HttpResponse Refusal(boost::beast::http::status status) const override;

private:
    // Not owned: the endpoint must outlive this handler.
    const ServiceEndpoint& m_endpoint;
};

} // namespace harvo::server
