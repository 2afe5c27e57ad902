#pragma once

#include <boost/asio/io_context.hpp>

#include "server/admin/admin_site.h"
#include "server/http/http_handler.h"

namespace harvo::server {

// The supervisor's page on a listener of its own. A POST's body is read only
// for the login or a live session, and an upload's (the import form) is the
// only one that may be large: anyone else's ends after the head.
class AdminHandler final : public HttpHandler {
public:
    // Bodies of every POST but an upload.
    static constexpr std::size_t kFormBytes = 64 * 1024;

    // The delay of a locked login runs on `timers`.
    AdminHandler(AdminSite& site, boost::asio::io_context& timers)
        : m_site(site), m_timers(timers) {}

    std::optional<HttpResponse> BeforeBody(const HttpRequest& head,
                                           std::size_t& bodyLimit) const override;
    void Handle(const HttpRequest& request, const std::string& client, const std::string& local,
                const ServiceEndpoint::Resume& resume,
                ServiceEndpoint::Answered answered) const override;
    void MarkDelivered(const ServiceOutcome::Remembered&) const override {}
    void MarkUndelivered(const ServiceOutcome::Remembered&) const override {}
    HttpResponse Refusal(boost::beast::http::status status) const override;

private:
    HttpResponse Answer(const HttpRequest& request, const std::string& client, bool waited) const;

    AdminSite& m_site;
    boost::asio::io_context& m_timers;
};

} // namespace harvo::server
