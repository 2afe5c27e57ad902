#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "transport/service_config.h"
#include "transport/status.h"

namespace harvo {

class SoapEnvelope;

// Carries SOAP messages of one service call over plain HTTP/1.0 and brings the
// answers back. Connect checks that the service's host and port accept a TCP
// connection; every Post of the call then goes over one kept-alive
// connection, so the probe and the real request share it, and the request's
// connection closes when its answer is in.
//
// Every step runs on the calling thread and waits at most the configured
// time-out, calling the configured hook between slices of the wait. Only a
// check that must look up a host name runs on a worker thread, which the
// caller gives up on after the time-out.
class HttpExchange final {
public:
    using OptionalText = std::optional<std::string_view>;

    explicit HttpExchange(const ServiceConfig& config);
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;
    ~HttpExchange();

    // `address` is a whole HTTP address with host, optional port (80 when it
    // names none), path and query; the path and query are the target of every
    // Post.
    Status Connect(std::string_view address);
    // Sends the envelope's message as an ISO-8859-1 body and reads the whole
    // answer, chunked, close-delimited or of a given length. Without an
    // action it is the probe and waits the connect time-out; with one it is
    // the call's request, waits the request time-out and closes the
    // connection after its answer.
    // Whether a request whose kept-alive connection the server closed after
    // it went out may be sent again, once, on a new connection: only for one
    // that changes nothing at the service.
    enum class Resend { Never, OnceOnNewConnection };
    Status Post(const SoapEnvelope& envelope, OptionalText action = std::nullopt,
                Resend resend = Resend::Never);
    // The answer of the last Post as UTF-8, decoded from the charset it
    // declares; empty when it failed or its text could not be read.
    const std::string& GetResponse() const { return m_response; }
    // The same, handed over; the exchange keeps no copy of a large answer.
    std::string TakeResponse() { return std::move(m_response); }
    // Why the last Post's answer, received whole, is no text: its bytes are
    // valid in none of the charsets it names (AnswerToUtf8). Empty otherwise.
    const std::string& textRefusal() const { return m_textRefusal; }
    // Ends the connection of the call; Connect opens a new one.
    void Close();

    // Why the last step failed: a platform internet error number, 106 or 108
    // for the client's own time-outs, or 0 when no reason is known.
    std::uint32_t lastNetworkError() const { return m_lastNetworkError; }
    std::uint16_t port() const { return m_port; }
    const std::string& hostName() const { return m_hostName; }
    const std::string& urlPath() const { return m_urlPath; }

    // The HTTP client's handles, kept from one call to the next.
    struct Connection;

private:
    ServiceConfig m_config;
    std::unique_ptr<Connection> m_connection;
    std::string m_hostName;
    std::string m_urlPath;
    std::uint16_t m_port = 80;
    std::string m_response;
    std::string m_textRefusal;
    std::uint32_t m_lastNetworkError = 0;
};

} // namespace harvo
