#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace harvo::server {

// Every limit a request meets on its way in, with its default. The HTTP
// limits are per request and can be set per run; the document limits hold for
// every request document alike. server/README.md lists them.
struct RequestLimits {
    // Request body, chunked bodies included (--max-body).
    std::size_t bodyBytes = 1024 * 1024;
    // Request line and header fields, and the number of header fields.
    std::size_t headBytes = 16 * 1024;
    std::size_t headFields = 100;
    // The last chunk's line, the trailer fields and the final blank line;
    // and the number of trailer fields.
    std::size_t trailerBytes = 4 * 1024;
    std::size_t trailerFields = 16;
    // Chunk extensions of one request in all. The service reads none, so
    // they only ever cost memory and time.
    std::size_t extensionBytes = 1024;

    // Element nesting of any XML document (the envelope and the documents
    // inside it).
    static constexpr std::size_t kNestingDepth = 256;
    // Every quantity a request gives (picked, counted, moved) lies in
    // 0..kMaxQuantity, so sums of a few of them never come near the range of
    // a 64-bit integer.
    static constexpr std::int64_t kMaxQuantity = 999'999'999;
    // Plant, device, location, area and unique item codes.
    static constexpr std::size_t kMaxCodeLength = 64;

    // A code within the length limit and free of control characters; any
    // other text names nothing.
    static constexpr bool IsCode(std::string_view text) {
        if (text.size() > kMaxCodeLength) {
            return false;
        }
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f) {
                return false;
            }
        }
        return true;
    }
    static constexpr bool IsQuantity(std::int64_t value) {
        return value >= 0 && value <= kMaxQuantity;
    }
};

} // namespace harvo::server
