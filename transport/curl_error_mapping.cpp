#include "transport/curl_error_mapping.h"

#include "transport/network_error_numbers.h"

namespace harvo {

std::uint32_t NetworkErrorFromCurl(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return NetworkError::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NetworkError::kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return NetworkError::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return NetworkError::kTimeout;
    case CURLE_URL_MALFORMAT:
        return NetworkError::kInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NetworkError::kUnrecognizedScheme;
    // The peer reset the connection while we sent or read.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    // The connection died after the request went out, and the request is
    // never sent a second time.
    case CURLE_SEND_FAIL_REWIND:
        return NetworkError::kConnectionReset;
    // The peer closed the connection before the answer was complete.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_ABORTED_BY_CALLBACK:
        return NetworkError::kConnectionAborted;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        return NetworkError::kInvalidServerResponse;
    default:
        return NetworkError::kInternalError;
    }
}

} // namespace harvo
