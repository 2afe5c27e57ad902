// The request reader on its own: the same verdict whether the bytes come at
// once or in pieces of any size, and never more bytes held unused than its
// bound, whatever a client sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/http/request_reader.h"

namespace harvo::server::testing {
namespace {

using Step = RequestReader::Step;
namespace http = boost::beast::http;

// What one run of Read came to: the step and status at the refusal or at the end of the
// connection, and the body of the last request completed. mostPending is taken after a piece is
// appended and before the reader uses any of it, so it counts the newest piece too.
struct Outcome {
    Step step = Step::NeedMore;
    http::status status = http::status::ok;
    std::string body;
    std::size_t mostPending = 0;
    std::size_t requests = 0;
};

// Feeds `bytes` in pieces of `piece` bytes as a connection would, keeping what
// the reader leaves unused, through any number of requests; then the end of
// the connection.
Outcome Read(std::string_view bytes, std::size_t piece) {
    RequestReader reader(RequestLimits{});
    // Begin comes before the first Feed here, and again after each Release below, so every request
    // starts from a fresh state.
    reader.Begin();
    Outcome outcome;
    std::string pending;
    // Follows up one answer of the reader until it asks for more bytes or ends. The used bytes are
    // erased first, because the next Feed is given pending from its start and would otherwise read
    // them twice.
    auto settle = [&](RequestReader::Progress progress) {
        for (;;) {
            pending.erase(0, progress.used);
            // The body may already lie in pending behind the head, so the reader is fed again at
            // once. With the whole input as one piece no further bytes would come to trigger it.
            if (progress.step == Step::HeadDone) {
                progress = reader.Feed(pending);
                continue;
            }
            if (progress.step == Step::Complete) {
                // The body is taken before Begin starts the next request, and a later request
                // overwrites it: the case of two requests in a row therefore ends with "two", not
                // "one".
                outcome.body = reader.Release().body();
                ++outcome.requests;
                reader.Begin();
                progress = reader.Feed(pending);
                continue;
            }
            return progress;
        }
    };
    // substr shortens the last piece to what is left: 10 bytes in pieces of 7 are fed as 7 and 3.
    // A piece must be at least 1, or the loop would not move on.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        pending += bytes.substr(at, piece);
        outcome.mostPending = std::max(outcome.mostPending, pending.size());
        const RequestReader::Progress progress = settle(reader.Feed(pending));
        // A refusal ends the run, so the rest of the input is not fed and End is not called.
        if (progress.step == Step::Refused) {
            outcome.step = Step::Refused;
            outcome.status = progress.status;
            return outcome;
        }
    }
    // The end of the connection decides what open input means: a body cut short becomes a refusal
    // here, while an end between requests gives Closed.
    const RequestReader::Progress end = settle(reader.End());
    outcome.step = end.step;
    outcome.status = end.status;
    return outcome;
}

// Builds a request whose body is a single chunk, with the size in hexadecimal: "hello" and ";a=b"
// give the chunk line "5;a=b". The trailer must bring its own line ends, and the body must not be
// empty, since a chunk of size 0 would already end the message.
std::string Chunked(std::string_view body, std::string_view extension, std::string_view trailer,
                    std::string_view coding = "chunked") {
    std::string text =
        "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: " + std::string(coding) + "\r\n\r\n";
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    text += size + std::string(extension) + "\r\n" + std::string(body) + "\r\n";
    return text + "0\r\n" + std::string(trailer) + "\r\n";
}

// One trailer line, 7 bytes longer than its value: 5 for the name, colon and space, 2 for the line
// end. A value of 65,534 bytes makes 65,541.
std::string Field(std::size_t valueBytes) {
    return "X-T: " + std::string(valueBytes, 'v') + "\r\n";
}

// Runs each input in four piece sizes and expects the same step, status and body from all of them,
// so a verdict that depends on where the bytes were split shows up under the name of its case.
TEST(RequestReader, GivesTheSameVerdictForAnyPiecesAndHoldsItsBound) {
    std::string manyFields = "POST /x HTTP/1.0\r\n";
    // The names run from X-0 to X-100, all different, so a repeated field cannot be the reason for
    // the refusal.
    for (int i = 0; i < 101; ++i) {
        manyFields += "X-" + std::to_string(i) + ": y\r\n";
    }
    manyFields += "\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        Step step;
        http::status status;
        std::string body;
    };
    // An input of complete requests ends in Closed with status ok, as the reader has begun anew
    // when the end comes. Refused cases expect an empty body, because Read takes a body only from
    // a completed request.
    const std::vector<Case> cases = {
        {"Content-Length", "POST /x HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello", Step::Closed,
         http::status::ok, "hello"},
        {"chunked with an extension and a trailer", Chunked("hello", ";a=b", "X-T: 1\r\n"),
         Step::Closed, http::status::ok, "hello"},
        {"trailer field of 65,534 bytes", Chunked("hello", "", Field(65534)), Step::Refused,
         http::status::request_header_fields_too_large, ""},
        {"trailer of 1 MiB in small fields",
         Chunked("hello", "",
                 [] {
                     // Each line is 6 bytes, so the loop stops after 174,763 fields at 1,048,578
                     // bytes. No single field is large; only their total is.
                     std::string t;
                     while (t.size() < 1024 * 1024) {
                         t += "X: y\r\n";
                     }
                     return t;
                 }()),
         Step::Refused, http::status::request_header_fields_too_large, ""},
        {"chunk extension of 1 MiB", Chunked("hello", ";" + std::string(1 << 20, 'e'), ""),
         Step::Refused, http::status::bad_request, ""},
        {"17 trailer fields",
         Chunked("hello", "",
                 [] {
                     // The 17 lines X-0 to X-16 come to 143 bytes, so their number and not their
                     // size has to bring the refusal.
                     std::string t;
                     for (int i = 0; i < 17; ++i) {
                         t += "X-" + std::to_string(i) + ": y\r\n";
                     }
                     return t;
                 }()),
         Step::Refused, http::status::request_header_fields_too_large, ""},
        {"gzip, chunked", Chunked("hello", "", "", "gzip, chunked"), Step::Refused,
         http::status::not_implemented, ""},
        {"identity", Chunked("hello", "", "", "identity"), Step::Refused,
         http::status::not_implemented, ""},
        {"Content-Length 5, 5", "POST /x HTTP/1.0\r\nContent-Length: 5, 5\r\n\r\nhello",
         Step::Refused, http::status::bad_request, ""},
        {"101 header fields", manyFields, Step::Refused,
         http::status::request_header_fields_too_large, ""},
        {"head of 1 MiB", "POST /x HTTP/1.0\r\nX: " + std::string(1 << 20, 'h') + "\r\n\r\n",
         Step::Refused, http::status::request_header_fields_too_large, ""},
        {"body over the limit",
         "POST /x HTTP/1.0\r\nContent-Length: " + std::to_string((1 << 20) + 1) + "\r\n\r\n",
         Step::Refused, http::status::payload_too_large, ""},
        {"body cut short", "POST /x HTTP/1.0\r\nContent-Length: 9\r\n\r\nhello", Step::Refused,
         http::status::bad_request, ""},
        {"chunked body cut short",
         "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhe", Step::Refused,
         http::status::bad_request, ""},
        // A chunk line ended by a bare LF once left the connection waiting
        // for its deadline.
        {"chunk line ended by a bare LF",
         "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\nhello\r\n0\r\n\r\n",
         Step::Refused, http::status::bad_request, ""},
        {"chunk data ended by a bare LF",
         "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\n0\r\n\r\n",
         Step::Refused, http::status::bad_request, ""},
        {"last chunk line ended by a bare LF",
         "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\n\r\n",
         Step::Refused, http::status::bad_request, ""},
        {"HTTP/1.1 without Host", "GET /x HTTP/1.1\r\n\r\n", Step::Refused,
         http::status::bad_request, ""},
        {"two Host fields", "GET /x HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n", Step::Refused,
         http::status::bad_request, ""},
        {"a Host that is no host", "GET /x HTTP/1.1\r\nHost: a/b c\r\n\r\n", Step::Refused,
         http::status::bad_request, ""},
        {"HTTP/1.0 without Host", "GET /x HTTP/1.0\r\n\r\n", Step::Closed, http::status::ok, ""},
        {"two requests in a row",
         "POST /x HTTP/1.0\r\nContent-Length: 3\r\n\r\none" + Chunked("two", "", ""), Step::Closed,
         http::status::ok, "two"},
    };
    // This reader is never fed. It only tells the bound, and must have the same limits as the one
    // inside Read for the comparison to hold.
    RequestReader bound(RequestLimits{});
    for (const Case& c : cases) {
        // Pieces of one byte split every line end, chunk size and field name; the last size gives
        // the whole input at once.
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.bytes.size()}) {
            const Outcome outcome = Read(c.bytes, piece);
            EXPECT_EQ(outcome.step, c.step) << c.what << " in pieces of " << piece;
            EXPECT_EQ(outcome.status, c.status) << c.what << " in pieces of " << piece;
            EXPECT_EQ(outcome.body, c.body) << c.what << " in pieces of " << piece;
            // The reader may leave up to its bound unused before the next piece is added, hence
            // the bound plus one piece. A piece as long as the input is left out, since the check
            // could then say nothing: the input itself is no longer than that piece.
            if (piece < c.bytes.size()) {
                EXPECT_LE(outcome.mostPending, bound.maxPendingBytes() + piece)
                    << c.what << " in pieces of " << piece;
            }
        }
    }
}

} // namespace
} // namespace harvo::server::testing
