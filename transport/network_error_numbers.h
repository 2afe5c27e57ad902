#pragma once

#include <cstdint>

namespace harvo {

// Error numbers of a failed exchange. The operator's messages and the
// translation files are keyed by the handheld platform's internet error
// numbers, so failures of the HTTP client are reported under them.
namespace NetworkError {
inline constexpr std::uint32_t kNone = 0;
// The client's own time-outs: connecting or the probe, and the real request.
inline constexpr std::uint32_t kConnectTimeout = 106;
inline constexpr std::uint32_t kRequestTimeout = 108;
inline constexpr std::uint32_t kTimeout = 12002;
inline constexpr std::uint32_t kInternalError = 12004;
inline constexpr std::uint32_t kInvalidUrl = 12005;
inline constexpr std::uint32_t kUnrecognizedScheme = 12006;
inline constexpr std::uint32_t kNameNotResolved = 12007;
inline constexpr std::uint32_t kCannotConnect = 12029;
inline constexpr std::uint32_t kConnectionAborted = 12030;
inline constexpr std::uint32_t kConnectionReset = 12031;
inline constexpr std::uint32_t kInvalidServerResponse = 12152;
} // namespace NetworkError

} // namespace harvo
