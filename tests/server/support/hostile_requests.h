#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "http_client.h"

namespace harvo::server::testing {

// A POST of `body` to the service's endpoint over HTTP/1.0.
std::string Post(std::string_view body, std::string_view extraHeaders = "SOAPAction: \"\"\r\n");
// A chunked POST of `body` in chunks of 4 KiB.
std::string Chunked(std::string_view body);
// A chunked POST of `body` in chunks of `chunk` bytes, each chunk line with
// `extension` after its size, and `trailer` (whole fields with their line
// ends) after the last chunk.
std::string ChunkedWith(std::string_view body, std::string_view extension, std::string_view trailer,
                        std::size_t chunk = 4096, std::string_view coding = "chunked");
// `count` header fields of `valueBytes` each.
std::string Fields(std::size_t count, std::size_t valueBytes);
// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, std::string_view from, std::string_view to);
// `depth` nested elements.
std::string Nested(std::size_t depth);
std::string EnvelopeAround(std::string_view inside);

// A request no well-behaved client sends, and how the service answers it:
// `status`, with `marker` in the body.
struct HostileRequest {
    const char* what;
    std::string bytes;
    int status;
    const char* marker;
    HttpClient::AfterSending after = HttpClient::AfterSending::KeepOpen;
};

// The hostile requests of the service's endpoint, with `maxBody` as its body
// limit; `move` a request that would move stock if it got through, and
// `moveEnvelope` its whole envelope.
std::vector<HostileRequest> HostileRequests(std::size_t maxBody, std::string_view move,
                                            std::string_view moveEnvelope);

} // namespace harvo::server::testing
