/*
 * Drives HttpExchange against a real HTTP server on loopback and checks both what goes over the
 * wire and what the caller gets back. A call runs Connect, then Post with an empty envelope and no
 * action as a probe, then Post with an action as the request, and afterwards GetResponse,
 * textRefusal and lastNetworkError tell the outcome. Replies are queued on the server before the
 * posts that use them, in the order the posts will come. The server's record of requests, with the
 * connection each came on, shows whether something was sent twice or on a reused connection.
 */
#include "transport/http_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <boost/asio.hpp>

#include "support/loopback_http_server.h"
#include "transport/curl_error_mapping.h"
#include "transport/network_error_numbers.h"
#include "transport/soap_envelope.h"

namespace harvo {
namespace {

using test::LoopbackHttpServer;
using namespace std::chrono_literals;

// The query is part of the path: the tests expect it both from urlPath() and in the request line.
constexpr const char* kPath = "/zevgenericwebservice/ZEVGenericWebService?WSDL";

// Builds an envelope that is sent as the given text and nothing around it, which lets the tests
// compare whole requests. The text is set before Assemble is called.
SoapEnvelope EnvelopeWithBody(const std::string& body) {
    SoapEnvelope envelope;
    envelope.BodyText(body);
    envelope.Assemble();
    return envelope;
}

// GoogleTest builds a new fixture for each test, so the server's record and the configuration
// start afresh. Tests change m_config before they construct their HttpExchange.
class HttpExchangeTest : public ::testing::Test {
protected:
    // Limits for tests that expect answers; those that wait for a time-out set shorter ones.
    HttpExchangeTest() {
        m_config.connectTimeout = 5s;
        m_config.requestTimeout = 5s;
    }

    // The port is known once the server runs, so the address is put together on demand rather than
    // kept as a constant.
    std::string Address() const {
        return "http://127.0.0.1:" + std::to_string(m_server.port()) + kPath;
    }

    LoopbackHttpServer m_server;
    ServiceConfig m_config;
};

TEST_F(HttpExchangeTest, ProbeAndRequestGoOutByteForByteOnOneKeptConnection) {
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(Address()), Status::Ok);
    EXPECT_EQ(exchange.port(), m_server.port());
    EXPECT_EQ(exchange.hostName(), "127.0.0.1");
    EXPECT_EQ(exchange.urlPath(), kPath);

    // An empty envelope without an action is the probe: it goes out as a POST with an empty
    // SOAPAction and a Content-Length of 0.
    ASSERT_EQ(exchange.Post(SoapEnvelope()), Status::Ok);
    // Characters outside ISO-8859-1 travel as character references.
    ASSERT_EQ(exchange.Post(EnvelopeWithBody("<a>caf\xC3\xA9 \xE2\x82\xAC</a>"), "processRequest"),
              Status::Ok);

    const auto requests = m_server.Requests();
    // Fatal, because the lines below index the two entries.
    ASSERT_EQ(requests.size(), 2u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(m_server.port()) + "\r\n";
    // The headers are held in two parts because SOAPAction, which differs between probe and
    // request, stands between them.
    const std::string common = "User-Agent: CeHttp\r\n"
                               "Accept: text/xml\r\n"
                               "Content-Type: text/xml; charset=ISO-8859-1\r\n";
    // HTTP/1.0 closes a connection after the answer unless asked otherwise, so this Keep-Alive is
    // what lets the request follow the probe on the same connection.
    const std::string trailer = "Pragma: no-cache\r\n"
                                "Connection: Keep-Alive\r\n";
    EXPECT_EQ(requests[0].raw, std::string("POST ") + kPath + " HTTP/1.0\r\n" + host + common +
                                   "SOAPAction: \"\"\r\n" + trailer + "Content-Length: 0\r\n\r\n");
    // The accented letter exists in ISO-8859-1 and becomes the one byte E9; the euro sign, U+20AC,
    // does not and becomes its decimal number, 8364. Content-Length counts the encoded form: the
    // 16 bytes given to the envelope are 19 on the wire.
    const std::string body = "<a>caf\xE9 &#8364;</a>";
    EXPECT_EQ(requests[1].raw, std::string("POST ") + kPath + " HTTP/1.0\r\n" + host + common +
                                   "SOAPAction: \"processRequest\"\r\n" + trailer +
                                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                   body);
    EXPECT_EQ(requests[0].connection, requests[1].connection);
}

TEST_F(HttpExchangeTest, AnswerIsDecodedAsUtf8WhateverHowItArrives) {
    struct Case {
        const char* what;
        std::string body;
        // Sizes of the server's successive writes; bytes beyond their sum follow at the end. The
        // row of four bytes with {1, 1, 1} thus arrives in four writes.
        std::vector<std::size_t> pieces;
        std::string expected;
    };
    const std::string eAcute = "\xC3\xA9";
    // One byte short of 8192, so a first write of 8192 bytes ends with C3 and leaves A9 for the
    // next: the character is split and must still be decoded whole.
    const std::string filler(8191, 'a');
    const Case cases[] = {
        {"split character", filler + eAcute + "z", {8192}, filler + eAcute + "z"},
        {"one byte per write", eAcute + eAcute, {1, 1, 1}, eAcute + eAcute},
        {"exactly one read buffer", std::string(8192, 'b'), {}, std::string(8192, 'b')},
        {"empty", "", {}, ""},
        // Not replaced: an answer that is not valid UTF-8 is no text at all.
        {"invalid sequence", "a\xE9z\xC3", {}, ""},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer::Reply reply;
        reply.body = c.body;
        reply.pieces = c.pieces;
        m_server.Enqueue(reply);
        HttpExchange exchange(m_config);
        ASSERT_EQ(exchange.Connect(Address()), Status::Ok) << c.what;
        // Holds for the invalid row too: undecodable bytes are reported through textRefusal, not
        // as a failed exchange.
        ASSERT_EQ(exchange.Post(EnvelopeWithBody("x"), "processRequest"), Status::Ok) << c.what;
        EXPECT_EQ(exchange.GetResponse(), c.expected) << c.what;
        // A refusal is expected exactly where the text differs from the body sent. The empty body
        // equals its expected text and so counts as read, while the invalid one yields no text and
        // a reason.
        EXPECT_EQ(exchange.textRefusal().empty(), c.expected == c.body) << c.what;
    }
}

TEST_F(HttpExchangeTest, ServerFailuresGiveTheirPlatformNumbersAndNoAnswer) {
    using Behaviour = LoopbackHttpServer::Behaviour;
    struct Case {
        const char* what;
        Behaviour behaviour;
        std::string raw;
        // False sends the probe instead of a request. The same silence from the server then counts
        // as kConnectTimeout rather than kRequestTimeout.
        bool withAction;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"reset", Behaviour::Reset, "", true, NetworkError::kConnectionReset},
        {"closed unanswered", Behaviour::CloseWithoutAnswer, "", true,
         NetworkError::kConnectionAborted},
        {"closed half-way", Behaviour::AnswerHalfAndClose, "", true,
         NetworkError::kConnectionAborted},
        {"not HTTP", Behaviour::Answer, "garbage\r\n\r\n", true,
         NetworkError::kInvalidServerResponse},
        {"request never answered", Behaviour::NeverAnswer, "", true, NetworkError::kRequestTimeout},
        {"request stops half-way", Behaviour::AnswerHalfAndStop, "", true,
         NetworkError::kRequestTimeout},
        {"probe never answered", Behaviour::NeverAnswer, "", false, NetworkError::kConnectTimeout},
        // A broken answer is no broken connection.
        {"malformed chunks", Behaviour::Answer,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", true,
         NetworkError::kInvalidServerResponse},
        {"a head of 300 KB", Behaviour::Answer,
         "HTTP/1.0 200 OK\r\nX-Filler: " + std::string(300 * 1024, 'x') +
             "\r\nContent-Length: 4\r\n\r\n<a/>",
         true, NetworkError::kInvalidServerResponse},
    };
    // Several rows end by running into a time-out, so both limits are cut to keep the table quick.
    m_config.connectTimeout = 300ms;
    m_config.requestTimeout = 300ms;
    for (const Case& c : cases) {
        LoopbackHttpServer::Reply reply;
        reply.behaviour = c.behaviour;
        reply.raw = c.raw;
        // Gives the half-way behaviours a body that can be broken off; rows with raw text spell
        // out their own answer.
        reply.body = std::string(100, 'x');
        m_server.Enqueue(reply);
        HttpExchange exchange(m_config);
        // Connect succeeds in all rows, since the server does listen; the failure shows up in the
        // Post that follows.
        ASSERT_EQ(exchange.Connect(Address()), Status::Ok) << c.what;
        const Status status = c.withAction ? exchange.Post(EnvelopeWithBody("x"), "processRequest")
                                           : exchange.Post(SoapEnvelope());
        EXPECT_EQ(status, Status::Fail) << c.what;
        EXPECT_EQ(exchange.lastNetworkError(), c.expected) << c.what;
        EXPECT_EQ(exchange.GetResponse(), "") << c.what;
    }
}

TEST_F(HttpExchangeTest, AnswerAboveTheLimitIsRefusedAndOneAtItIsRead) {
    // The limit itself is still allowed: 1000 bytes are read, 1001 are refused.
    m_config.maxAnswerBytes = 1000;
    LoopbackHttpServer::Reply atLimit;
    atLimit.body = std::string(1000, 'a');
    LoopbackHttpServer::Reply aboveLimit;
    aboveLimit.body = std::string(1001, 'a');
    m_server.Enqueue(atLimit);
    m_server.Enqueue(aboveLimit);

    // One exchange takes both answers, so the empty response at the end also proves that the first
    // answer's 1000 bytes do not linger after the failure.
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(Address()), Status::Ok);
    ASSERT_EQ(exchange.Post(SoapEnvelope(), "processRequest"), Status::Ok);
    EXPECT_EQ(exchange.GetResponse().size(), 1000u);
    EXPECT_EQ(exchange.Post(SoapEnvelope(), "processRequest"), Status::Fail);
    EXPECT_EQ(exchange.lastNetworkError(), NetworkError::kInvalidServerResponse);
    EXPECT_EQ(exchange.GetResponse(), "");
}

TEST_F(HttpExchangeTest, AnswersAreDecodedFromTheCharsetTheyNameOrHaveNoTextWhenItIsUnknown) {
    // Both answers go through the same exchange, which shows that the charset is worked out per
    // answer. The literal is split so that the d is not read as part of the hex escape.
    m_server.Enqueue({.body = "S\xFC"
                              "d",
                      .contentType = "text/xml; charset=ISO-8859-1"});
    m_server.Enqueue({.body = "<a/>", .contentType = "text/xml; charset=x-no-such-charset"});
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(Address()), Status::Ok);
    ASSERT_EQ(exchange.Post(SoapEnvelope(), "processRequest"), Status::Ok);
    EXPECT_EQ(exchange.GetResponse(), "S\xC3\xBC"
                                      "d");
    EXPECT_TRUE(exchange.textRefusal().empty());
    // The exchange worked; its answer is no text the caller may read.
    EXPECT_EQ(exchange.Post(SoapEnvelope(), "processRequest"), Status::Ok);
    EXPECT_EQ(exchange.textRefusal(), "the answer's bytes are not valid in X-NO-SUCH-CHARSET");
    EXPECT_EQ(exchange.GetResponse(), "");
}

TEST_F(HttpExchangeTest, AfterATimeOutTheCallHasNoConnectionLeft) {
    m_config.requestTimeout = 200ms;
    LoopbackHttpServer::Reply silent;
    silent.behaviour = LoopbackHttpServer::Behaviour::NeverAnswer;
    m_server.Enqueue(silent);
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(Address()), Status::Ok);
    ASSERT_EQ(exchange.Post(SoapEnvelope(), "processRequest"), Status::Fail);
    // With its connection gone, the call fails here without trying the network: the number of the
    // earlier time-out is replaced by kNone, and the server's count stays at one request.
    EXPECT_EQ(exchange.Post(SoapEnvelope(), "processRequest"), Status::Fail);
    EXPECT_EQ(exchange.lastNetworkError(), NetworkError::kNone);
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(HttpExchangeTest, RequestIsNeverSentTwiceWhenItsKeptConnectionDies) {
    // The first reply answers the probe and leaves the connection open; the second resets it when
    // the request arrives.
    m_server.Enqueue({});
    m_server.Enqueue({.behaviour = LoopbackHttpServer::Behaviour::Reset});
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(Address()), Status::Ok);
    ASSERT_EQ(exchange.Post(SoapEnvelope()), Status::Ok);
    EXPECT_EQ(exchange.Post(EnvelopeWithBody("<move/>"), "processRequest"), Status::Fail);
    EXPECT_EQ(exchange.lastNetworkError(), NetworkError::kConnectionReset);
    // Probe and request. A repeated request would be the third entry, and for something like a
    // move it could take effect twice.
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

// A server that keeps the probe's connection alive and closes it as the
// request arrives: a read goes out once more, on a new connection; anything
// else fails rather than being sent twice.
TEST_F(HttpExchangeTest, OnlyAReadIsSentOnceMoreWhenTheServerClosesItsKeptConnectionUnderIt) {
    using Resend = HttpExchange::Resend;
    // requests counts all that reaches the server: the probe, the request and, where allowed, the
    // request once more.
    const struct {
        Resend resend;
        Status status;
        std::size_t requests;
    } cases[] = {
        {Resend::Never, Status::Fail, 2},
        {Resend::OnceOnNewConnection, Status::Ok, 3},
    };
    for (const auto& c : cases) {
        // A server per row, because the row that never resends leaves replies in the queue that
        // would otherwise answer the next row's posts.
        LoopbackHttpServer server;
        server.Enqueue({});
        server.Enqueue({.behaviour = LoopbackHttpServer::Behaviour::CloseWithoutAnswer});
        server.Enqueue({.body = "answer"});
        // A second close would be the server's own fault, not the race.
        server.Enqueue({.behaviour = LoopbackHttpServer::Behaviour::CloseWithoutAnswer});
        HttpExchange exchange(m_config);
        ASSERT_EQ(exchange.Connect("http://127.0.0.1:" + std::to_string(server.port()) + "/ws"),
                  Status::Ok);
        ASSERT_EQ(exchange.Post(SoapEnvelope()), Status::Ok);
        EXPECT_EQ(exchange.Post(EnvelopeWithBody("<read/>"), "processRequest", c.resend), c.status);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        if (c.status == Status::Ok) {
            EXPECT_EQ(exchange.GetResponse(), "answer");
            // The request first goes out on the probe's connection, then again on a different one,
            // with identical bytes.
            EXPECT_EQ(requests[0].connection, requests[1].connection);
            EXPECT_NE(requests[1].connection, requests[2].connection);
            EXPECT_EQ(requests[1].raw, requests[2].raw);
        } else {
            // The same behaviour on a first, fresh connection is reported as kConnectionAborted;
            // on a kept one that the server closes under the request it counts as a reset.
            EXPECT_EQ(exchange.lastNetworkError(), NetworkError::kConnectionReset);
        }
    }
}

TEST_F(HttpExchangeTest, RequestGoesOnANewConnectionWhenTheServiceClosedTheProbes) {
    // Written as raw text to carry Connection: close. Here the close is announced before the
    // request leaves, so a new connection is opened without any Resend, and the request is still
    // sent once.
    m_server.Enqueue({.raw = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    m_server.Enqueue({.body = "answer"});
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(Address()), Status::Ok);
    ASSERT_EQ(exchange.Post(SoapEnvelope()), Status::Ok);
    ASSERT_EQ(exchange.Post(EnvelopeWithBody("<move/>"), "processRequest"), Status::Ok);
    EXPECT_EQ(exchange.GetResponse(), "answer");
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].connection, requests[1].connection);
}

// The HTTP client's handles serve call after call, but a connection never
// outlives its call, whether the call ended after its request or after the
// probe alone.
TEST_F(HttpExchangeTest, ANewCallNeverGoesOnAConnectionOfTheCallBefore) {
    for (const bool firstSendsRequest : {false, true}) {
        SCOPED_TRACE(firstSendsRequest ? "after the request" : "after the probe");
        // Both passes share the fixture's server, so counts are taken relative to the requests
        // already recorded.
        const std::size_t before = m_server.Requests().size();
        // One reply per post: two probes and two requests make 4, and 3 when the first call stops
        // after its probe.
        for (int i = 0; i < (firstSendsRequest ? 4 : 3); ++i) {
            m_server.Enqueue({});
        }
        {
            // The inner scope destroys the first exchange before the second is built, so the two
            // calls follow one another and do not overlap.
            HttpExchange first(m_config);
            ASSERT_EQ(first.Connect(Address()), Status::Ok);
            ASSERT_EQ(first.Post(SoapEnvelope()), Status::Ok);
            if (firstSendsRequest) {
                ASSERT_EQ(first.Post(EnvelopeWithBody("<a/>"), "processRequest"), Status::Ok);
            }
        }
        HttpExchange second(m_config);
        ASSERT_EQ(second.Connect(Address()), Status::Ok);
        ASSERT_EQ(second.Post(SoapEnvelope()), Status::Ok);
        ASSERT_EQ(second.Post(EnvelopeWithBody("<b/>"), "processRequest"), Status::Ok);

        const auto requests = m_server.Requests();
        ASSERT_EQ(requests.size(), before + (firstSendsRequest ? 4u : 3u));
        // Counted from the end, so one expression fits both passes: the last two entries belong to
        // the second call, and the one before them is the first call's last, its request among 4
        // entries or its probe among 3.
        const auto& firstLast = requests[requests.size() - 3];
        const auto& secondProbe = requests[requests.size() - 2];
        const auto& secondRequest = requests[requests.size() - 1];
        EXPECT_NE(secondProbe.connection, firstLast.connection);
        EXPECT_EQ(secondRequest.connection, secondProbe.connection);
    }
}

TEST_F(HttpExchangeTest, WaitingHandsControlToTheCallersHookUntilTheTimeOut) {
    // Declared before the exchange, because the hook holds a reference to it and may run as long
    // as the exchange waits.
    int calls = 0;
    m_config.requestTimeout = 200ms;
    m_config.whileWaiting = [&calls] { ++calls; };
    m_server.Enqueue({});
    m_server.Enqueue({.behaviour = LoopbackHttpServer::Behaviour::NeverAnswer});
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(Address()), Status::Ok);
    ASSERT_EQ(exchange.Post(SoapEnvelope()), Status::Ok);
    // The hook may already have run during the probe; from here on, only calls made while the
    // request waits can raise the count.
    const int afterProbe = calls;
    EXPECT_EQ(exchange.Post(SoapEnvelope(), "processRequest"), Status::Fail);
    EXPECT_EQ(exchange.lastNetworkError(), NetworkError::kRequestTimeout);
    EXPECT_GT(calls, afterProbe);
}

// Finds a port that refuses connections: binding to port 0 lets the system choose a free one, and
// the acceptor closes again on return, so nothing listens there.
std::uint16_t ClosedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

TEST(HttpExchange, ConnectFailuresGiveTheirPlatformNumbers) {
    struct Case {
        std::string address;
        std::uint32_t expected;
    };
    // Apart from the closed port, these addresses fail by their form: a space in the host, a port
    // above 65535, no address at all, and a scheme other than HTTP.
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + kPath, NetworkError::kCannotConnect},
        {"http://bad host:80/x", NetworkError::kInvalidUrl},
        {"http://127.0.0.1:99999/x", NetworkError::kInvalidUrl},
        {"", NetworkError::kInvalidUrl},
        {"ftp://127.0.0.1/x", NetworkError::kUnrecognizedScheme},
    };
    for (const Case& c : cases) {
        HttpExchange exchange(ServiceConfig{});
        EXPECT_EQ(exchange.Connect(c.address), Status::Fail) << c.address;
        EXPECT_EQ(exchange.lastNetworkError(), c.expected) << c.address;
        // After a failed Connect a Post has to fail as well, rather than go out to an address that
        // was not accepted.
        EXPECT_EQ(exchange.Post(SoapEnvelope()), Status::Fail) << c.address;
    }
}

// A host name that does not resolve is told apart from other failures; the
// name itself is never looked up here, so the suite stays on loopback.
TEST(HttpExchange, AnUnresolvedNameHasItsOwnNumber) {
    // libcurl has separate codes for an unresolved service and an unresolved proxy; callers get
    // the same number for both.
    EXPECT_EQ(NetworkErrorFromCurl(CURLE_COULDNT_RESOLVE_HOST), NetworkError::kNameNotResolved);
    EXPECT_EQ(NetworkErrorFromCurl(CURLE_COULDNT_RESOLVE_PROXY), NetworkError::kNameNotResolved);
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnvironment final {
public:
    // Stores the pointer to the name, not a copy, so the name must outlive the object; the tests
    // pass string literals.
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied before setenv runs, since the pointer from getenv may no longer
        // be valid once the variable has changed.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Not copyable, as a second object would restore the variable another time, and possibly too
    // early.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    // Empty if the variable was not set before. The destructor then removes it instead of leaving
    // it set to an empty value.
    std::optional<std::string> m_old;
};

TEST_F(HttpExchangeTest, ALoopbackServiceIsNeverReachedThroughAProxy) {
    // A second server that merely has to notice being contacted; the service itself is m_server.
    LoopbackHttpServer proxy;
    const ScopedEnvironment httpProxy("http_proxy",
                                      "http://127.0.0.1:" + std::to_string(proxy.port()));
    // Set as well so that a value inherited from the surrounding environment does not decide the
    // route.
    const ScopedEnvironment noProxy("no_proxy", "");
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(Address()), Status::Ok);
    ASSERT_EQ(exchange.Post(SoapEnvelope()), Status::Ok);
    ASSERT_EQ(exchange.Post(EnvelopeWithBody("<a/>"), "processRequest"), Status::Ok);
    EXPECT_EQ(m_server.Requests().size(), 2u);
    // Counts connections rather than requests, so even a connection opened and left unused would
    // be noticed.
    EXPECT_EQ(proxy.Connections(), 0);
}

TEST_F(HttpExchangeTest, ProbeAndRequestTakeTheSameRouteThroughAProxy) {
    // 192.0.2.1 is a documentation address: only the proxy on loopback is
    // ever connected to.
    const ScopedEnvironment httpProxy("http_proxy",
                                      "http://127.0.0.1:" + std::to_string(m_server.port()));
    const ScopedEnvironment noProxy("no_proxy", "");
    HttpExchange exchange(m_config);
    ASSERT_EQ(exchange.Connect(std::string("http://192.0.2.1:8080") + kPath), Status::Ok);
    ASSERT_EQ(exchange.Post(SoapEnvelope()), Status::Ok);
    ASSERT_EQ(exchange.Post(EnvelopeWithBody("<a/>"), "processRequest"), Status::Ok);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        // A proxy receives the full URL in the request line, where a service contacted directly
        // gets the path alone. Finding it in both entries shows that neither post went around the
        // proxy.
        EXPECT_EQ(request.target, std::string("http://192.0.2.1:8080") + kPath);
    }
}

// The reachability check connects to the first hop of the route: the service
// by name or number, or the proxy however it is written; a hop that is down
// fails the call before anything is sent.
TEST_F(HttpExchangeTest, TheReachabilityCheckConnectsToTheFirstHopOfTheRoute) {
    struct Case {
        const char* what;
        // Value for http_proxy. In the rows for the remote address m_server plays the proxy; with
        // localhost it is the service itself.
        std::string proxy;
        std::string address;
        std::uint32_t expected;
    };
    const std::string port = std::to_string(m_server.port());
    const std::string closed = std::to_string(ClosedPort());
    // Nothing but the proxy can make Connect succeed for this address, so an Ok shows that the
    // check went to the proxy and not to the service behind it.
    const std::string remote = std::string("http://192.0.2.1:8080") + kPath;
    const Case cases[] = {
        {"localhost", "", "http://localhost:" + port + kPath, NetworkError::kNone},
        {"proxy without scheme", "127.0.0.1:" + port, remote, NetworkError::kNone},
        {"proxy down", "http://127.0.0.1:" + closed, remote, NetworkError::kCannotConnect},
        {"localhost down", "", "http://localhost:" + closed + kPath, NetworkError::kCannotConnect},
    };
    for (const Case& c : cases) {
        const ScopedEnvironment httpProxy("http_proxy", c.proxy);
        const ScopedEnvironment noProxy("no_proxy", "");
        // The rows share one server, so each compares with the count at its own start: unchanged
        // if the hop is down, one more after a successful probe.
        const std::size_t before = m_server.Requests().size();
        HttpExchange exchange(m_config);
        const Status connected = exchange.Connect(c.address);
        // Checked for successful rows too, where Connect must leave the number at kNone.
        EXPECT_EQ(exchange.lastNetworkError(), c.expected) << c.what;
        if (c.expected != NetworkError::kNone) {
            EXPECT_EQ(connected, Status::Fail) << c.what;
            EXPECT_EQ(m_server.Requests().size(), before) << c.what;
            continue;
        }
        ASSERT_EQ(connected, Status::Ok) << c.what;
        EXPECT_EQ(exchange.Post(SoapEnvelope()), Status::Ok) << c.what;
        EXPECT_EQ(m_server.Requests().size(), before + 1) << c.what;
    }
}

} // namespace
} // namespace harvo
