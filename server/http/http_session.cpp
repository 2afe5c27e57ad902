#include "server/http/http_session.h"

#include <algorithm>
#include <exception>
#include <functional>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/beast/http/write.hpp>

namespace harvo::server {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {
// Bytes asked of the socket at a time.
constexpr std::size_t kReadBytes = 64 * 1024;
} // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, const ServerOptions& options,
                         const HttpHandler& handler,
                         std::unique_ptr<ConnectionLimiter::Ticket> ticket)
    : m_stream(std::move(socket)), m_acknowledged(m_stream.get_executor()), m_options(options),
      m_handler(handler), m_ticket(std::move(ticket)), m_reader(options.limits),
      m_buffer(m_reader.maxPendingBytes() + kReadBytes) {
    beast::error_code ignored;
    const auto remote = m_stream.socket().remote_endpoint(ignored);
    m_client = ignored ? std::string("?") : remote.address().to_string();
}

void HttpSession::Start() {
    m_ticket->Watch(m_stream.socket().native_handle(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            boost::asio::post(self->m_stream.get_executor(), [self] {
                beast::error_code ignored;
                self->m_stream.socket().cancel(ignored);
            });
        }
    });
    boost::asio::dispatch(m_stream.get_executor(),
                          [self = shared_from_this()] { self->ReadRequest(); });
}

void HttpSession::WatchAcknowledgement() {
    // A client that stays quiet has still taken the answer once its end has
    // acknowledged every byte of it; half the idle time is ample for that on
    // a working network.
    m_acknowledged.expires_after(m_options.idleTimeout / 2);
    m_acknowledged.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error && self->m_unsure && self->m_stream.socket().is_open()) {
            if (self->AllAcknowledged()) {
                self->Taken();
            } else {
                self->Lost();
            }
        }
    });
}

bool HttpSession::AllAcknowledged() {
    int unsent = 0;
    return ::ioctl(m_stream.socket().native_handle(), SIOCOUTQ, &unsent) == 0 && unsent == 0;
}

void HttpSession::ReadRequest() {
    m_reader.Begin();
    m_inBody = false;
    if (m_unsure) {
        WatchAcknowledgement();
    }
    m_headDeadlinePending = false;
    if (m_buffer.size() == 0) {
        // Waiting for a request: the connection may give way to a new client
        // when all places are taken, and ends after the idle time.
        m_idle = true;
        if (!m_ticket->MarkWaiting()) {
            return Close();
        }
        m_stream.expires_after(m_options.idleTimeout);
        return ReadMore();
    }
    // A client may have sent its next request behind the last one.
    if (!m_ticket->MarkSending()) {
        return Close();
    }
    StartDeadline();
    Parse();
}

void HttpSession::StartDeadline() {
    // Deadlines for the whole head and the whole request, not per read:
    // dripping a byte now and then does not keep the connection.
    m_requestStart = Clock::now();
    // Set when the session waits for more: a request that arrived whole
    // with its first read never needs it.
    m_headDeadlinePending = true;
}

void HttpSession::StartBody() {
    m_headDeadlinePending = false;
    m_inBody = true;
    m_bodyStart = Clock::now();
    m_bodyBytes = 0;
    ExtendBodyDeadline();
}

void HttpSession::ExtendBodyDeadline() {
    // The body must keep up the least rate after a start as long as the
    // head's deadline; within the deadline of the whole request.
    const auto earned = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(m_bodyBytes) / static_cast<double>(m_options.minBodyRate)));
    m_stream.expires_at(std::min(m_requestStart + m_options.requestTimeout,
                                 m_bodyStart + m_options.headTimeout + earned));
}

void HttpSession::Parse() {
    const auto data = m_buffer.cdata();
    const RequestReader::Progress progress =
        m_reader.Feed({static_cast<const char*>(data.data()), data.size()});
    m_buffer.consume(progress.used);
    Proceed(progress);
}

void HttpSession::Proceed(const RequestReader::Progress& progress) {
    switch (progress.step) {
    case RequestReader::Step::NeedMore:
        return ReadMore();
    case RequestReader::Step::HeadDone: {
        std::size_t limit = m_options.limits.bodyBytes;
        if (auto early = m_handler.BeforeBody(m_reader.head(), limit)) {
            // Answered without its body, which is never read.
            early->keep_alive(false);
            return Send(std::move(*early), true);
        }
        if (limit < m_options.limits.bodyBytes) {
            const RequestReader::Progress limited = m_reader.LimitBody(limit);
            if (limited.step == RequestReader::Step::Refused) {
                return Refuse(limited.status);
            }
        }
        StartBody();
        if (m_reader.expectsContinue()) {
            auto proceed =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(
                m_stream, *proceed,
                [self = shared_from_this(), proceed](beast::error_code written, std::size_t) {
                    if (written) {
                        return self->Close();
                    }
                    self->Parse();
                });
            return;
        }
        return Parse();
    }
    case RequestReader::Step::Complete:
        return Answer();
    case RequestReader::Step::Refused:
        return Refuse(progress.status);
    case RequestReader::Step::Closed:
        return Close();
    }
}

void HttpSession::ReadMore() {
    if (m_headDeadlinePending && !m_inBody) {
        m_stream.expires_at(m_requestStart +
                            std::min(m_options.headTimeout, m_options.requestTimeout));
    }
    m_headDeadlinePending = false;
    // The reader never leaves more than maxPendingBytes unused, so there is
    // always room; a full buffer would be a fault of the reader.
    const std::size_t room = std::min(kReadBytes, m_buffer.max_size() - m_buffer.size());
    if (room == 0) {
        return Refuse(http::status::request_header_fields_too_large);
    }
    m_stream.async_read_some(
        m_buffer.prepare(room),
        [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
            self->OnRead(error, bytes);
        });
}

void HttpSession::OnRead(beast::error_code error, std::size_t bytes) {
    m_buffer.commit(bytes);
    m_ticket->Received(bytes);
    if (m_unsure) {
        if (bytes > 0 || !Reset(error)) {
            Taken();
        } else {
            Lost();
        }
    }
    if (m_idle) {
        m_idle = false;
        // Its place went to another client: close without reading on.
        if (!m_ticket->MarkSending()) {
            return Close();
        }
        if (!error) {
            StartDeadline();
        }
    } else if (m_inBody && !error) {
        m_bodyBytes += bytes;
        ExtendBodyDeadline();
    }
    if (error == boost::asio::error::eof) {
        const auto data = m_buffer.cdata();
        if (data.size() > 0) {
            // Bytes read together with the end: use them first.
            const RequestReader::Progress progress =
                m_reader.Feed({static_cast<const char*>(data.data()), data.size()});
            m_buffer.consume(progress.used);
            if (progress.step != RequestReader::Step::NeedMore) {
                return Proceed(progress);
            }
        }
        return Proceed(m_reader.End());
    }
    if (error) {
        // Deadline, reset, shutdown or a place given way: no answer.
        return Close();
    }
    Parse();
}

void HttpSession::Answer() {
    m_inBody = false;
    if (!m_ticket->MarkAnswering()) {
        return Close();
    }
    const HttpRequest request = m_reader.Release();
    if (m_local.empty() && request.method() != http::verb::post) {
        // Only the WSDL names the address the connection reached.
        beast::error_code ignored;
        const auto local = m_stream.socket().local_endpoint(ignored);
        if (!ignored) {
            const std::string host = local.address().to_string();
            m_local = (local.address().is_v6() ? "[" + host + "]" : host) + ":" +
                      std::to_string(local.port());
        }
    }
    try {
        auto self = shared_from_this();
        m_handler.Handle(
            request, m_client, m_local,
            [self](std::function<void()> rest) {
                // Inline when the store answered at once on this thread.
                boost::asio::dispatch(self->m_stream.get_executor(), std::move(rest));
            },
            [self](std::optional<HttpResponse> response,
                   std::optional<ServiceOutcome::Remembered> remembered) {
                self->m_unsure = std::move(remembered);
                if (!response) {
                    // Whether the write was made is unknown: no answer, so
                    // the device sends it again and its repeat finds the
                    // remembered answer if it was.
                    if (self->m_unsure) {
                        self->Lost();
                    }
                    return self->Close();
                }
                const bool close = !response->keep_alive();
                self->Send(std::move(*response), close);
            });
    } catch (const std::exception&) {
        // Out of memory or the like while answering: this request fails, the
        // service goes on.
        Refuse(http::status::internal_server_error);
    }
}

void HttpSession::Refuse(http::status status) {
    HttpResponse response = m_handler.Refusal(status);
    response.keep_alive(false);
    Send(std::move(response), true);
}

void HttpSession::Send(HttpResponse response, bool close) {
    m_response = std::make_shared<HttpResponse>(std::move(response));
    m_stream.expires_after(m_options.writeTimeout);
    http::async_write(m_stream, *m_response,
                      [self = shared_from_this(), close](beast::error_code error, std::size_t) {
                          self->OnWritten(close, error);
                      });
}

void HttpSession::OnWritten(bool close, beast::error_code error) {
    m_response.reset();
    if (error) {
        if (m_unsure) {
            Lost();
        }
        return Close();
    }
    if (close) {
        return m_unsure ? Linger() : Close();
    }
    ReadRequest();
}

bool HttpSession::Reset(beast::error_code error) {
    return error == boost::asio::error::connection_reset ||
           error == boost::asio::error::broken_pipe;
}

void HttpSession::Taken() {
    m_acknowledged.cancel();
    m_handler.MarkDelivered(*m_unsure);
    m_unsure.reset();
}

void HttpSession::Lost() {
    m_acknowledged.cancel();
    m_handler.MarkUndelivered(*m_unsure);
    m_unsure.reset();
}

void HttpSession::Linger() {
    // The answer of a write on a connection that ends: wait for the client to
    // close its end; a reset first, or bytes left unacknowledged, mean the
    // answer did not arrive.
    beast::error_code ignored;
    m_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    m_stream.expires_after(m_options.idleTimeout);
    WatchAcknowledgement();
    m_buffer.clear();
    m_stream.async_read_some(m_buffer.prepare(std::min(kReadBytes, m_buffer.max_size())),
                             [self = shared_from_this()](beast::error_code error, std::size_t) {
                                 if (self->m_unsure) {
                                     if (Reset(error)) {
                                         self->Lost();
                                     } else {
                                         self->Taken();
                                     }
                                 }
                                 self->m_ticket->Unwatch();
                                 self->m_stream.close();
                             });
}

void HttpSession::Close() {
    m_ticket->Unwatch();
    m_acknowledged.cancel();
    beast::error_code ignored;
    m_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    m_stream.close();
}

} // namespace harvo::server
