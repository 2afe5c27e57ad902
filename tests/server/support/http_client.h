#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client_answer.h"
#include "client_requests.h"

namespace harvo::server::testing {

struct HttpAnswer {
    int status = 0;
    std::string body;
    std::string connection;
    std::string retryAfter;
    std::string frameOptions;
    std::string securityPolicy;
    // The first Set-Cookie field.
    std::string cookie;
    bool closed = false;
};

// A keep-alive HTTP/1.0 connection to 127.0.0.1 (from `from`, any loopback
// address), posting as the handheld client does. Reads give up after ten seconds, so a broken
// server fails the test instead of hanging it.
class HttpClient final {
public:
    explicit HttpClient(std::uint16_t port, std::string_view from = {});
    ~HttpClient();

    HttpAnswer Post(std::string_view body, std::string_view soapAction = "\"processRequest\"",
                    std::string_view path = "/zevgenericwebservice/ZEVGenericWebService?WSDL");
    HttpAnswer Get(std::string_view target);

    enum class CutAfter { FirstBytes, WholeAnswer };
    // Posts as Post does, waits for the answer to start (or for all of it),
    // then resets the connection as a dropped Wi-Fi does: the server never
    // sees that the client took the answer. Gives what arrived (the body of a
    // whole answer), or nothing when no answer came. The next call connects
    // anew.
    std::optional<std::string> PostAndCut(std::string_view body, CutAfter cut);

    // A call of `function` by `device` with the request document `body`, read
    // as the client reads it.
    ClientAnswer Call(std::string_view function, std::string_view body, const Device& device = {});

    enum class AfterSending { KeepOpen, HalfClose };
    // Sends bytes as they are and reads one answer (or the end of the
    // connection); HalfClose tells the server no more bytes will come.
    HttpAnswer Raw(std::string_view bytes, AfterSending after = AfterSending::KeepOpen);

private:
    bool Send(std::string_view body, std::string_view soapAction = "\"processRequest\"",
              std::string_view path = "/zevgenericwebservice/ZEVGenericWebService?WSDL");

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Sends bytes on a new connection and reads one answer or the end of the
// connection: for requests no well-behaved client would send.
HttpAnswer RawExchange(std::uint16_t port, std::string_view bytes,
                       HttpClient::AfterSending after = HttpClient::AfterSending::KeepOpen);

} // namespace harvo::server::testing
