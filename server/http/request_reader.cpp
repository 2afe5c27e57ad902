#include "server/http/request_reader.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace harvo::server {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// Room for a chunk's size (leading zeros included) and its line end beside
// its extensions.
constexpr std::size_t kChunkSizeBytes = 32;
// The parser's field storage holds at most 65,533 bytes per field and throws
// beyond; no trailer ever reaches it whole at that size.
constexpr std::size_t kMaxTrailerBytes = 60 * 1024;

bool IsDigits(beast::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A Host field's value: a name, an IPv4 address or an IPv6 one in brackets,
// and a port; empty is allowed (a target without an authority).
bool IsHost(beast::string_view text) {
    return text.size() <= 255 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_' || c == '~' || c == ':' || c == '[' ||
                      c == ']' || c == '%';
           });
}

http::status StatusOf(const beast::error_code& error) {
    if (error == http::error::header_limit) {
        return http::status::request_header_fields_too_large;
    }
    if (error == http::error::body_limit) {
        return http::status::payload_too_large;
    }
    return http::status::bad_request;
}

} // namespace

RequestReader::RequestReader(const RequestLimits& limits) : m_limits(limits) {
    m_limits.trailerBytes = std::min(m_limits.trailerBytes, kMaxTrailerBytes);
    m_onChunkHeader = [this](std::uint64_t size, beast::string_view extensions,
                             beast::error_code& error) { OnChunkHeader(size, extensions, error); };
}

std::size_t RequestReader::maxPendingBytes() const {
    return std::max(m_limits.headBytes, m_limits.trailerBytes + 2);
}

void RequestReader::Begin() {
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(m_limits.headBytes, std::numeric_limits<std::uint32_t>::max())));
    m_parser->body_limit(m_limits.bodyBytes);
    m_parser->eager(false);
    m_parser->on_chunk_header(m_onChunkHeader);
    m_headChecked = false;
    m_headFields = 0;
    m_extensionBytes = 0;
    m_extensionsTooLong = false;
}

RequestReader::Progress RequestReader::Refuse(http::status status, std::size_t used) const {
    return Progress{Step::Refused, used, status};
}

RequestReader::Progress RequestReader::Feed(std::string_view pending) {
    std::size_t used = 0;
    for (;;) {
        if (m_parser->is_header_done() && !m_headChecked) {
            m_headChecked = true;
            if (const auto refused = CheckHead()) {
                return Refuse(*refused, used);
            }
            // The head is checked before the parser reads any of the body.
            m_parser->eager(true);
            if (!m_parser->is_done()) {
                return Progress{Step::HeadDone, used};
            }
        }
        if (m_parser->is_done()) {
            if (const auto refused = CheckTrailer()) {
                return Refuse(*refused, used);
            }
            return Progress{Step::Complete, used};
        }
        std::string_view left = pending.substr(used);
        if (left.empty()) {
            return Progress{Step::NeedMore, used};
        }
        // Of a chunked body the parser sees only as much as a trailer may
        // take (after the line end of the chunk before), so a larger trailer
        // or chunk line is never parsed but waits in CheckPending.
        if (m_parser->is_header_done() && m_parser->chunked()) {
            left = left.substr(0, m_limits.trailerBytes + (left.starts_with("\r\n") ? 2 : 0));
        }
        beast::error_code error;
        std::size_t taken = 0;
        try {
            taken = m_parser->put(boost::asio::buffer(left.data(), left.size()), error);
        } catch (const std::exception&) {
            // The parser's field storage refused a field; the limits above
            // should keep this from happening.
            return Refuse(http::status::request_header_fields_too_large, used);
        }
        used += taken;
        if (m_extensionsTooLong) {
            return Refuse(http::status::bad_request, used);
        }
        if (error == http::error::need_more) {
            // Cut off at the window after some progress: the rest may fit
            // now.
            if (taken > 0 && left.size() < pending.size() - (used - taken)) {
                continue;
            }
            if (const auto refused = CheckPending(pending.substr(used))) {
                return Refuse(*refused, used);
            }
            return Progress{Step::NeedMore, used};
        }
        if (error) {
            return Refuse(StatusOf(error), used);
        }
        if (taken == 0) {
            return Progress{Step::NeedMore, used};
        }
    }
}

RequestReader::Progress RequestReader::End() {
    if (!m_parser->got_some()) {
        return Progress{Step::Closed, 0};
    }
    if (m_parser->is_done()) {
        return Feed({});
    }
    beast::error_code error;
    m_parser->put_eof(error);
    if (error || !m_parser->is_done()) {
        return Refuse(http::status::bad_request, 0);
    }
    return Feed({});
}

RequestReader::Progress RequestReader::LimitBody(std::size_t bytes) {
    const auto length = m_parser->content_length();
    if (length && *length > bytes) {
        return Refuse(http::status::payload_too_large, 0);
    }
    m_parser->body_limit(bytes);
    return Progress{Step::HeadDone, 0};
}

bool RequestReader::expectsContinue() const {
    return beast::iequals(m_parser->get()[http::field::expect], "100-continue");
}

HttpRequest RequestReader::Release() {
    return m_parser->release();
}

std::optional<http::status> RequestReader::CheckHead() {
    const auto& header = m_parser->get();
    std::size_t lengths = 0;
    std::size_t hosts = 0;
    std::size_t chunkedCodings = 0;
    bool otherCoding = false;
    for (const auto& field : header) {
        ++m_headFields;
        if (field.name() == http::field::content_length) {
            ++lengths;
            // "n, n" is two lengths in one field.
            if (!IsDigits(field.value())) {
                return http::status::bad_request;
            }
        } else if (field.name() == http::field::host) {
            ++hosts;
            if (!IsHost(field.value())) {
                return http::status::bad_request;
            }
        } else if (field.name() == http::field::transfer_encoding) {
            for (const auto coding : http::token_list(field.value())) {
                if (beast::iequals(coding, "chunked")) {
                    ++chunkedCodings;
                } else {
                    otherCoding = true;
                }
            }
        }
    }
    if (m_headFields > m_limits.headFields) {
        return http::status::request_header_fields_too_large;
    }
    // Two Content-Length fields are how requests are smuggled past proxies;
    // refuse them even when they agree.
    if (lengths > 1) {
        return http::status::bad_request;
    }
    // HTTP/1.1 names its host exactly once; HTTP/1.0 at most once.
    if (hosts > 1 || (hosts == 0 && header.version() >= 11)) {
        return http::status::bad_request;
    }
    // Only the chunked coding is implemented; reading a gzip-coded body as if
    // it were plain would hand the service other bytes than were sent.
    if (otherCoding) {
        return http::status::not_implemented;
    }
    if (chunkedCodings > 1) {
        return http::status::bad_request;
    }
    return std::nullopt;
}

// `left` are the bytes the parser could not use yet: in a chunked body the
// rest of a chunk's size line, or the last chunk with its trailer.
std::optional<http::status> RequestReader::CheckPending(std::string_view left) const {
    if (!m_parser->is_header_done() || !m_parser->chunked()) {
        return std::nullopt;
    }
    // The line end after a chunk's data is still there.
    if (left.starts_with("\r\n")) {
        left.remove_prefix(2);
    } else if (left.starts_with("\n")) {
        return http::status::bad_request;
    }
    // A chunk's size line: its size and the extensions still allowed. Its
    // end is CRLF; a bare LF would leave the parser waiting.
    const std::size_t lineEnd = left.find('\n');
    if (lineEnd != std::string_view::npos && (lineEnd == 0 || left[lineEnd - 1] != '\r')) {
        return http::status::bad_request;
    }
    const std::size_t lineBytes = lineEnd == std::string_view::npos ? left.size() : lineEnd + 1;
    const std::size_t allowed =
        m_limits.extensionBytes - std::min(m_extensionBytes, m_limits.extensionBytes);
    if (lineBytes > std::min(allowed + kChunkSizeBytes, m_limits.trailerBytes)) {
        return http::status::bad_request;
    }
    if (lineEnd == std::string_view::npos) {
        return std::nullopt;
    }
    if (left.size() > m_limits.trailerBytes) {
        return http::status::request_header_fields_too_large;
    }
    return std::nullopt;
}

std::optional<http::status> RequestReader::CheckTrailer() const {
    if (!m_headChecked) {
        return std::nullopt;
    }
    const auto& header = m_parser->get();
    const auto fields = static_cast<std::size_t>(std::distance(header.begin(), header.end()));
    if (fields - std::min(fields, m_headFields) > m_limits.trailerFields) {
        return http::status::request_header_fields_too_large;
    }
    return std::nullopt;
}

void RequestReader::OnChunkHeader(std::uint64_t, beast::string_view extensions,
                                  beast::error_code& error) {
    m_extensionBytes += extensions.size();
    if (m_extensionBytes > m_limits.extensionBytes) {
        m_extensionsTooLong = true;
        error = http::error::bad_chunk_extension;
    }
}

} // namespace harvo::server
