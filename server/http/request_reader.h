#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/service/service_endpoint.h"
#include "server/warehouse/request_limits.h"

namespace harvo::server {

// Reads one HTTP request after the other out of the bytes a connection
// received, holding every limit of RequestLimits: head, body, trailer, chunk
// extensions, field counts, and only the framing the service implements. Knows
// nothing of sockets: the session feeds it what it read, and the fuzz target
// feeds it the fuzzer's bytes. Never throws: whatever the bytes, the request is
// either read, waits for more, or is refused with an HTTP status.
class RequestReader final {
public:
    enum class Step {
        // Every byte given is used; the request needs more.
        NeedMore,
        // The head is read and checked; feed again for the body (after
        // answering "Expect: 100-continue").
        HeadDone,
        // The whole request is read; take it with Release.
        Complete,
        // The request breaks a limit or is malformed; answer `status`, close.
        Refused,
        // The connection ended before a request began.
        Closed,
    };
    struct Progress {
        Step step = Step::NeedMore;
        // Bytes of the given text that belong to this request.
        std::size_t used = 0;
        boost::beast::http::status status = boost::beast::http::status::ok;
    };

    explicit RequestReader(const RequestLimits& limits);

    // Most bytes the reader ever leaves unused, so a connection's buffer for
    // bytes not yet used never needs to be larger than this plus one read.
    std::size_t maxPendingBytes() const;

    // Starts reading the next request.
    void Begin();
    // Reads on in `pending`, the bytes received and not used yet.
    Progress Feed(std::string_view pending);
    // The peer sends nothing more.
    Progress End();

    bool expectsContinue() const;
    // After HeadDone: the head, and a body limit lower than the reader's
    // own for this request; Refused when the announced length is beyond it.
    const boost::beast::http::request_parser<boost::beast::http::string_body>::value_type&
    head() const {
        return m_parser->get();
    }
    Progress LimitBody(std::size_t bytes);
    // The request, once Feed or End said Complete.
    HttpRequest Release();

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    Progress Refuse(boost::beast::http::status status, std::size_t used) const;
    std::optional<boost::beast::http::status> CheckHead();
    std::optional<boost::beast::http::status> CheckPending(std::string_view left) const;
    std::optional<boost::beast::http::status> CheckTrailer() const;
    void OnChunkHeader(std::uint64_t size, boost::beast::string_view extensions,
                       boost::beast::error_code& error);

    RequestLimits m_limits;
    std::optional<Parser> m_parser;
    // The parser keeps a reference to this callback.
    std::function<void(std::uint64_t, boost::beast::string_view, boost::beast::error_code&)>
        m_onChunkHeader;
    bool m_headChecked = false;
    std::size_t m_headFields = 0;
    std::size_t m_extensionBytes = 0;
    bool m_extensionsTooLong = false;
};

} // namespace harvo::server
