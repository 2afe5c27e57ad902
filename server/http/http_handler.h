#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <boost/beast/http/status.hpp>

#include "server/service/service_endpoint.h"

namespace harvo::server {

// What one listener serves: turns the requests its sessions read into answers.
// The sessions and the listener hold every limit and deadline; a handler only
// decides, after a request's head, whether its body is to be read at all.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;

    // After the head, before any of the body is read: an answer that ends the
    // request at once (the connection is closed after it), or nothing, and
    // then `bodyLimit` (the listener's own at first) may be lowered.
    virtual std::optional<HttpResponse> BeforeBody(const HttpRequest& head,
                                                   std::size_t& bodyLimit) const = 0;
    // Answers a whole request through `answered`, called through `resume`;
    // `client` is the peer's address, `local` the address ("HOST:PORT") the
    // connection reached.
    virtual void Handle(const HttpRequest& request, const std::string& client,
                        const std::string& local, const ServiceEndpoint::Resume& resume,
                        ServiceEndpoint::Answered answered) const = 0;
    // The client took the answer of a write, or did not.
    virtual void MarkDelivered(const ServiceOutcome::Remembered& write) const = 0;
    virtual void MarkUndelivered(const ServiceOutcome::Remembered& write) const = 0;
    // The answer to a request the session refuses (a limit broken, a
    // malformed request, no place free); it closes the connection.
    virtual HttpResponse Refusal(boost::beast::http::status status) const = 0;
};

} // namespace harvo::server
