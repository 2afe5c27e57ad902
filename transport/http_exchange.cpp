#include "transport/http_exchange.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "storage/code_page.h"
#include "transport/answer_charset.h"
#include "transport/curl_error_mapping.h"
#include "transport/curl_library.h"
#include "transport/http_worker.h"
#include "transport/network_error_numbers.h"
#include "transport/soap_envelope.h"
#include "wire/service_constants.h"

namespace harvo {
namespace {

// The client's own wait ends first, so a step that hangs reports the client's
// time-out number; the HTTP client's time-out, a little later, only stops the
// abandoned worker.
constexpr std::chrono::milliseconds kWorkerGrace{2000};
// How often a waiting call hands control to the caller's hook.
constexpr std::chrono::milliseconds kWaitSlice{30};
constexpr long kReadSize = 8192;
constexpr const char* kUserAgent = "CeHttp";
const std::string kAccept = "Accept: text/xml";
const std::string kNoCache = "Pragma: no-cache";
const std::string kKeepAlive = "Connection: Keep-Alive";
// HTTP/1.0 has no 100-continue; the client must not wait for one.
const std::string kNoExpect = "Expect:";

// The loaded library; only called once Connect has found it loaded.
const CurlLibrary& Curl() {
    return *CurlLibrary::Get();
}

struct EasyDeleter {
    void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct UrlDeleter {
    void operator()(CURLU* url) const { Curl().url_cleanup(url); }
};

long Milliseconds(std::chrono::milliseconds value) {
    return static_cast<long>(value.count());
}

// The parts of a service address, or the error number why it has none.
struct ParsedAddress {
    std::string url;
    std::string host;
    std::uint16_t port = 80;
    std::string path;
    std::uint32_t error = NetworkError::kNone;
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (Curl().url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return {};
    }
    std::string value(text);
    Curl().free(text);
    return value;
}

ParsedAddress ParseAddress(std::string_view address) {
    ParsedAddress parsed;
    std::unique_ptr<CURLU, UrlDeleter> url(Curl().url());
    if (!url) {
        parsed.error = NetworkError::kInternalError;
        return parsed;
    }
    const std::string text(address);
    if (Curl().url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        parsed.error = NetworkError::kInvalidUrl;
        return parsed;
    }
    if (UrlPart(url.get(), CURLUPART_SCHEME) != "http") {
        parsed.error = NetworkError::kUnrecognizedScheme;
        return parsed;
    }
    parsed.host = UrlPart(url.get(), CURLUPART_HOST);
    const std::string port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    unsigned value = 0;
    for (const char c : port) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (parsed.host.empty() || port.empty() || value == 0 || value > 65535) {
        parsed.error = NetworkError::kInvalidUrl;
        return parsed;
    }
    parsed.port = static_cast<std::uint16_t>(value);
    parsed.path = UrlPart(url.get(), CURLUPART_PATH);
    const std::string query = UrlPart(url.get(), CURLUPART_QUERY);
    if (!query.empty()) {
        parsed.path += '?';
        parsed.path += query;
    }
    parsed.url = UrlPart(url.get(), CURLUPART_URL);
    return parsed;
}

bool IsLoopbackHost(std::string_view host) {
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "localhost" || lower.ends_with(".localhost") || lower.starts_with("127.") ||
           lower == "[::1]" || lower == "::1";
}

// True when an entry of a no_proxy list ("*", "example.org", ".example.org",
// "10.0.0.1") names the host.
bool ExemptFromProxy(std::string_view host, std::string_view noProxy) {
    while (!noProxy.empty()) {
        const std::size_t comma = noProxy.find(',');
        std::string_view entry = noProxy.substr(0, comma);
        noProxy = comma == std::string_view::npos ? std::string_view() : noProxy.substr(comma + 1);
        while (!entry.empty() && entry.front() == ' ') {
            entry.remove_prefix(1);
        }
        while (!entry.empty() && entry.back() == ' ') {
            entry.remove_suffix(1);
        }
        if (entry.starts_with('.')) {
            entry.remove_prefix(1);
        }
        if (entry.empty()) {
            continue;
        }
        if (entry == "*" || host == entry ||
            (host.size() > entry.size() && host.ends_with(entry) &&
             host[host.size() - entry.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The proxy every step of a call to `host` goes through, or empty for a
// direct connection. The choice is made once per call, so the reachability
// check, the probe and the request always take the same route; a loopback
// address never goes through a proxy.
std::string ProxyFor(std::string_view host) {
    if (IsLoopbackHost(host)) {
        return {};
    }
    std::string proxy = Environment("http_proxy");
    if (proxy.empty()) {
        proxy = Environment("all_proxy");
    }
    if (proxy.empty()) {
        proxy = Environment("ALL_PROXY");
    }
    std::string noProxy = Environment("no_proxy");
    if (noProxy.empty()) {
        noProxy = Environment("NO_PROXY");
    }
    std::string lowerHost(host);
    std::transform(lowerHost.begin(), lowerHost.end(), lowerHost.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (proxy.empty() || ExemptFromProxy(lowerHost, noProxy)) {
        return {};
    }
    return proxy;
}

struct ConnectJob {
    std::string host;
    std::uint16_t port = 80;
    std::uint32_t error = NetworkError::kNone;
};

// The host and port of the first hop of a call's route: the service itself,
// or the proxy when the call goes through one. A proxy named without a port
// is checked on port 80.
bool FirstHop(const ParsedAddress& service, const std::string& proxy, ConnectJob& job) {
    if (proxy.empty()) {
        job.host = service.host;
        job.port = service.port;
        return true;
    }
    std::unique_ptr<CURLU, UrlDeleter> url(Curl().url());
    if (!url ||
        Curl().url_set(url.get(), CURLUPART_URL, proxy.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK) {
        return false;
    }
    job.host = UrlPart(url.get(), CURLUPART_HOST);
    const std::string port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    unsigned value = 0;
    for (const char c : port) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (job.host.empty() || value == 0 || value > 65535) {
        return false;
    }
    job.port = static_cast<std::uint16_t>(value);
    return true;
}

struct AddressListDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The hosts to try for a host of an address: "localhost" and its subdomains
// are the loopback addresses without a look-up, as the HTTP client takes them.
std::vector<std::string> Candidates(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "localhost" || lower.ends_with(".localhost")) {
        return {"127.0.0.1", "::1"};
    }
    return {std::move(host)};
}

// True when the host is written as an address (or is "localhost"), so
// reaching it needs no resolver.
bool NumericHost(const std::string& host) {
    for (const std::string& candidate : Candidates(host)) {
        in6_addr address{};
        if (::inet_pton(AF_INET, candidate.c_str(), &address) != 1 &&
            ::inet_pton(AF_INET6, candidate.c_str(), &address) != 1) {
            return false;
        }
    }
    return true;
}

// The addresses of a host: a numeric address as it is, any other name as the
// resolver gives it.
AddressList Resolve(const std::string& host, std::uint16_t port, std::uint32_t& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    const std::string service = std::to_string(port);
    addrinfo* list = nullptr;
    int result = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (result == EAI_NONAME) {
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        result = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (result != 0 || list == nullptr) {
        error = result == EAI_MEMORY || result == EAI_SYSTEM ? NetworkError::kInternalError
                                                             : NetworkError::kNameNotResolved;
        return nullptr;
    }
    return AddressList(list);
}

// The end of a wait and of the slices between the calls of the caller's hook.
class WaitClock final {
public:
    WaitClock(std::chrono::steady_clock::time_point deadline, const std::function<void()>* hook)
        : m_deadline(deadline), m_hook(hook != nullptr && *hook ? hook : nullptr),
          m_nextHook(std::chrono::steady_clock::now() + kWaitSlice) {}

    bool Expired() const { return std::chrono::steady_clock::now() >= m_deadline; }
    // Milliseconds to wait at most before the hook is due or the wait ends,
    // rounded up so that a wait never ends just short of its deadline.
    int NextWait() const {
        const auto until = m_hook != nullptr ? std::min(m_deadline, m_nextHook) : m_deadline;
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return 0;
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<long long>(ms, 1'000'000'000LL));
    }
    // Calls the hook when its slice is over.
    void HookWhenDue() {
        if (m_hook == nullptr) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_nextHook) {
            (*m_hook)();
            m_nextHook = std::chrono::steady_clock::now() + kWaitSlice;
        }
    }

private:
    std::chrono::steady_clock::time_point m_deadline;
    const std::function<void()>* m_hook;
    std::chrono::steady_clock::time_point m_nextHook;
};

// Opens a TCP connection to one address within the time left; true when it
// was accepted. The connection is closed again at once.
bool ConnectOnce(const addrinfo& address, WaitClock& clock, bool& timedOut) {
    const int socket = ::socket(
        address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (socket < 0) {
        return false;
    }
    bool connected = ::connect(socket, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{.fd = socket, .events = POLLOUT, .revents = 0};
        for (;;) {
            if (clock.Expired()) {
                timedOut = true;
                break;
            }
            const int ready = ::poll(&wait, 1, clock.NextWait());
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready > 0) {
                int failure = 0;
                socklen_t length = sizeof failure;
                connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 &&
                            failure == 0;
                break;
            }
            if (ready < 0) {
                break;
            }
            clock.HookWhenDue();
        }
    }
    ::close(socket);
    return connected;
}

// Reachability check: a TCP connection to the first hop of the call's route,
// then closed again. Every address of the host is tried in turn until the
// clock runs out.
void CheckReachable(ConnectJob& job, WaitClock& clock, std::uint32_t timeOutNumber) {
    bool resolved = false;
    bool timedOut = false;
    for (const std::string& host : Candidates(job.host)) {
        std::uint32_t error = NetworkError::kNone;
        const AddressList addresses = Resolve(host, job.port, error);
        if (!addresses) {
            job.error = error;
            continue;
        }
        resolved = true;
        for (const addrinfo* address = addresses.get(); address != nullptr && !timedOut;
             address = address->ai_next) {
            if (ConnectOnce(*address, clock, timedOut)) {
                job.error = NetworkError::kNone;
                return;
            }
        }
        if (timedOut) {
            break;
        }
    }
    if (resolved) {
        job.error = timedOut ? timeOutNumber : NetworkError::kCannotConnect;
    }
}

struct MultiDeleter {
    void operator()(CURLM* multi) const { Curl().multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

} // namespace

// The HTTP client's handles. They outlive the call: a fresh handle and
// connection pool cost more than the exchange itself on a near network. The
// connections in the pool do not: the request's connection is closed as soon
// as its answer is in, and a call that ends any other way empties the pool.
struct HttpExchange::Connection {
    EasyHandle easy;
    MultiHandle multi;
    std::string url;
    std::string proxy;
    // The probe's header lines and the request's, kept with their action.
    HeaderList probeHeaders;
    HeaderList requestHeaders;
    std::string requestAction;
    // A kept-alive connection of the call may still be in the pool.
    bool mayBeOpen = false;
    // The pool's resolver cache belongs to one call when the host is a name.
    bool numericHost = false;
};

namespace {

// Handles waiting for the next call. The program makes one call at a time,
// so this holds one set; a second caller on another thread makes its own.
constexpr std::size_t kIdleHandles = 2;
std::mutex idleMutex;
std::vector<std::unique_ptr<HttpExchange::Connection>> idleConnections;

struct PostJob {
    CURL* easy = nullptr;
    std::size_t maxAnswerBytes = 0;
    std::string body;
    std::string answer;
    std::string answerContentType;
    bool answerTooLarge = false;
    // Set once the request has gone out on a connection.
    bool requestSent = false;
    bool resendRefused = false;
    // A read may go out once more on a new connection (HttpExchange::Resend).
    bool mayResendOnce = false;
    bool resent = false;
    std::size_t headerBytes = 0;
    bool headerTooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};
    CURLcode code = CURLE_OK;
};

// An answer's head is a few hundred bytes; one far larger is no answer of a
// service, and the HTTP client would report its own larger limit as being
// out of memory.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

std::size_t CountHeader(char*, std::size_t size, std::size_t count, void* user) {
    auto& job = *static_cast<PostJob*>(user);
    const std::size_t bytes = size * count;
    job.headerBytes += bytes;
    if (job.headerBytes > kMaxHeaderBytes) {
        job.headerTooLarge = true;
        return 0;
    }
    return bytes;
}

// The HTTP client reports a malformed chunked body as a failed receive, as it
// does a reset connection, and only its text tells them apart. A header line
// beyond its own limit (100 KiB) it reports as being out of memory, without a
// text; a transfer that truly ran out of memory has no answer to read either.
bool MalformedAnswer(const PostJob& job) {
    return (job.code == CURLE_RECV_ERROR &&
            std::string_view(job.errorText).find("chunked-encoding") != std::string_view::npos) ||
           job.code == CURLE_OUT_OF_MEMORY;
}

std::size_t CollectAnswer(char* data, std::size_t size, std::size_t count, void* user) {
    auto& job = *static_cast<PostJob*>(user);
    const std::size_t bytes = size * count;
    if (bytes > job.maxAnswerBytes - job.answer.size()) {
        job.answerTooLarge = true;
        return 0;
    }
    try {
        if (job.answer.empty()) {
            // A known length is taken whole at once; growing by doubling
            // would hold up to three times the answer for a moment.
            curl_off_t length = -1;
            if (Curl().easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length > 0) {
                job.answer.reserve(std::min(static_cast<std::size_t>(length), job.maxAnswerBytes));
            }
        }
        job.answer.append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes;
}

// The request goes out once. When a kept-alive connection dies after the
// request went out, the HTTP client would send it again on a new connection,
// and the service could carry out a stock move twice; a connection opened
// after the request was sent is therefore refused, and the exchange fails.
// A read changes nothing at the service and may go out once more: the HTTP
// client resends only when the kept-alive connection gave no byte of an
// answer, which is how a server that closed it meanwhile looks.
int NoteRequestSent(void* user, char*, char*, int, int) {
    static_cast<PostJob*>(user)->requestSent = true;
    return CURL_PREREQFUNC_OK;
}

curl_socket_t OpenSocketOnce(void* user, curlsocktype, curl_sockaddr* address) {
    auto& job = *static_cast<PostJob*>(user);
    if (job.requestSent) {
        if (!job.mayResendOnce || job.resent) {
            job.resendRefused = true;
            return CURL_SOCKET_BAD;
        }
        job.resent = true;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The header lines of a Post. The service reads the Content-Type and
// SOAPAction lines exactly; the HTTP client adds Host and Content-Length.
HeaderList HeaderLines(std::string_view action) {
    std::string contentType = "Content-Type: ";
    contentType += wire::kRequestContentType;
    std::string soapAction = "SOAPAction: \"";
    soapAction += action;
    soapAction += '"';
    const std::string* lines[] = {&kAccept,  &contentType, &soapAction,
                                  &kNoCache, &kKeepAlive,  &kNoExpect};
    curl_slist* list = nullptr;
    for (const std::string* line : lines) {
        curl_slist* extended = Curl().slist_append(list, line->c_str());
        if (extended == nullptr) {
            Curl().slist_free_all(list);
            return nullptr;
        }
        list = extended;
    }
    return HeaderList(list);
}

// Sets every option of one Post on the handle; each Post sets them all, so
// nothing of an earlier call carries over.
void SetOptions(CURL* easy, PostJob& job, const std::string& url, const std::string& proxy,
                curl_slist* headers, long connectTimeoutMs, long timeoutMs, bool lastOfCall) {
    Curl().easy_setopt(easy, CURLOPT_URL, url.c_str());
    // An empty text means no proxy at all, whatever the environment says.
    Curl().easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    Curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // A body given whole goes out in the same write as the headers when it is
    // small enough for the HTTP client to join them.
    Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, job.body.data());
    Curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, NoteRequestSent);
    Curl().easy_setopt(easy, CURLOPT_PREREQDATA, &job);
    Curl().easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenSocketOnce);
    Curl().easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &job);
    Curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadSize);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectAnswer);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, CountHeader);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, job.errorText);
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    Curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    // The last Post of a call closes its connection when the answer is in.
    Curl().easy_setopt(easy, CURLOPT_FORBID_REUSE, lastOfCall ? 1L : 0L);
}

// Drops the options that point into the job, which dies after its Post.
void ClearJobOptions(CURL* easy) {
    Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    Curl().easy_setopt(easy, CURLOPT_PREREQDATA, nullptr);
    Curl().easy_setopt(easy, CURLOPT_OPENSOCKETDATA, nullptr);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
}

enum class Transfer { Done, TimedOut, Failed };

// Runs one transfer on the calling thread until it is done or the clock runs
// out, handing control to the caller's hook between slices of the wait.
Transfer RunTransfer(CURLM* multi, CURL* easy, WaitClock& clock, CURLcode& code) {
    if (Curl().multi_add_handle(multi, easy) != CURLM_OK) {
        return Transfer::Failed;
    }
    Transfer outcome = Transfer::Failed;
    for (;;) {
        int running = 0;
        if (Curl().multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    code = message->data.result;
                    outcome = Transfer::Done;
                }
            }
            break;
        }
        if (clock.Expired()) {
            outcome = Transfer::TimedOut;
            break;
        }
        if (Curl().multi_poll(multi, nullptr, 0, clock.NextWait(), nullptr) != CURLM_OK) {
            break;
        }
        clock.HookWhenDue();
    }
    // A transfer removed before its end takes its connection down with it.
    Curl().multi_remove_handle(multi, easy);
    return outcome;
}

} // namespace

HttpExchange::HttpExchange(const ServiceConfig& config) : m_config(config) {}

HttpExchange::~HttpExchange() {
    Close();
}

void HttpExchange::Close() {
    if (!m_connection) {
        return;
    }
    std::unique_ptr<Connection> connection = std::move(m_connection);
    if (connection->mayBeOpen || !connection->numericHost) {
        // Closes whatever connection the call left in the pool and forgets
        // the addresses it looked up.
        connection->multi.reset();
        connection->mayBeOpen = false;
    }
    try {
        const std::lock_guard lock(idleMutex);
        if (idleConnections.size() < kIdleHandles) {
            idleConnections.push_back(std::move(connection));
        }
    } catch (const std::bad_alloc&) {
        // The handles go; the next call makes new ones.
    }
}

Status HttpExchange::Connect(std::string_view address) {
    m_lastNetworkError = NetworkError::kNone;
    Close();
    if (CurlLibrary::Get() == nullptr) {
        m_lastNetworkError = NetworkError::kInternalError;
        return Status::Fail;
    }
    // Every call of a shift goes to the same address; its parts are taken
    // apart once per thread.
    thread_local std::string lastAddress;
    thread_local ParsedAddress lastParsed;
    if (lastAddress.empty() || lastAddress != address) {
        lastParsed = ParseAddress(address);
        lastAddress.assign(address);
    }
    ParsedAddress parsed = lastParsed;
    if (parsed.error != NetworkError::kNone) {
        m_lastNetworkError = parsed.error;
        return Status::Fail;
    }
    std::string proxy = ProxyFor(parsed.host);
    auto job = std::make_shared<ConnectJob>();
    if (!FirstHop(parsed, proxy, *job)) {
        m_lastNetworkError = NetworkError::kInvalidUrl;
        return Status::Fail;
    }
    const bool numericHop = NumericHost(job->host);
    if (numericHop) {
        // Nothing to look up: the check waits on this thread like a Post.
        WaitClock clock(std::chrono::steady_clock::now() + m_config.connectTimeout,
                        &m_config.whileWaiting);
        CheckReachable(*job, clock, NetworkError::kConnectTimeout);
    } else {
        // A name may take the resolver as long as it likes; the worker runs
        // the check, and the caller stops waiting after the connect time-out.
        const auto connectTimeout = m_config.connectTimeout;
        switch (HttpWorker::Run(
            [job, connectTimeout] {
                WaitClock clock(std::chrono::steady_clock::now() + connectTimeout + kWorkerGrace,
                                nullptr);
                CheckReachable(*job, clock, NetworkError::kTimeout);
            },
            m_config.connectTimeout, m_config.whileWaiting)) {
        case HttpWorker::Outcome::Finished:
            break;
        case HttpWorker::Outcome::NotStarted:
            return Status::Fail;
        case HttpWorker::Outcome::TimedOut:
            m_lastNetworkError = NetworkError::kConnectTimeout;
            return Status::Fail;
        }
    }
    if (job->error != NetworkError::kNone) {
        m_lastNetworkError = job->error;
        return Status::Fail;
    }
    std::unique_ptr<Connection> connection;
    {
        const std::lock_guard lock(idleMutex);
        if (!idleConnections.empty()) {
            connection = std::move(idleConnections.back());
            idleConnections.pop_back();
        }
    }
    try {
        if (!connection) {
            connection = std::make_unique<Connection>();
            connection->easy.reset(Curl().easy_init());
        }
        if (!connection->multi) {
            connection->multi.reset(Curl().multi_init());
        }
        if (!connection->easy || !connection->multi) {
            m_lastNetworkError = NetworkError::kInternalError;
            return Status::Fail;
        }
        connection->url = std::move(parsed.url);
        connection->proxy = std::move(proxy);
    } catch (const std::bad_alloc&) {
        m_lastNetworkError = NetworkError::kInternalError;
        return Status::Fail;
    }
    connection->numericHost = numericHop;
    m_hostName = std::move(parsed.host);
    m_urlPath = std::move(parsed.path);
    m_port = parsed.port;
    m_connection = std::move(connection);
    return Status::Ok;
}

Status HttpExchange::Post(const SoapEnvelope& envelope, OptionalText action, Resend resend) {
    m_lastNetworkError = NetworkError::kNone;
    m_response.clear();
    m_textRefusal.clear();
    if (!m_connection) {
        return Status::Fail;
    }
    Connection& connection = *m_connection;
    const std::chrono::milliseconds wait =
        action ? m_config.requestTimeout : m_config.connectTimeout;
    PostJob job;
    curl_slist* headers = nullptr;
    try {
        job.body = Utf8ToLatin1(envelope.GetMessage());
        if (!action) {
            if (!connection.probeHeaders) {
                connection.probeHeaders = HeaderLines({});
            }
            headers = connection.probeHeaders.get();
        } else {
            if (!connection.requestHeaders || connection.requestAction != *action) {
                connection.requestHeaders = HeaderLines(*action);
                connection.requestAction = *action;
            }
            headers = connection.requestHeaders.get();
        }
    } catch (const std::bad_alloc&) {
        return Status::Fail;
    }
    if (headers == nullptr) {
        return Status::Fail;
    }
    job.easy = connection.easy.get();
    job.maxAnswerBytes = m_config.maxAnswerBytes;
    job.mayResendOnce = resend == Resend::OnceOnNewConnection;
    SetOptions(job.easy, job, connection.url, connection.proxy, headers,
               Milliseconds(m_config.connectTimeout), Milliseconds(wait + kWorkerGrace),
               action.has_value());
    connection.mayBeOpen = true;
    WaitClock clock(std::chrono::steady_clock::now() + wait, &m_config.whileWaiting);
    const Transfer outcome = RunTransfer(connection.multi.get(), job.easy, clock, job.code);
    ClearJobOptions(job.easy);
    if (action && outcome == Transfer::Done) {
        connection.mayBeOpen = false;
    }
    if (outcome == Transfer::Failed) {
        m_lastNetworkError = NetworkError::kInternalError;
        Close();
        return Status::Fail;
    }
    if (outcome == Transfer::TimedOut) {
        // The call cannot go on with a connection that did not answer.
        Close();
        m_lastNetworkError = action ? NetworkError::kRequestTimeout : NetworkError::kConnectTimeout;
        return Status::Fail;
    }
    if (job.code != CURLE_OK) {
        // Connect has checked the scheme, so an unsupported protocol here is
        // an answer that is not HTTP at all.
        const bool notHttp = job.code == CURLE_UNSUPPORTED_PROTOCOL;
        if (job.resendRefused) {
            m_lastNetworkError = NetworkError::kConnectionReset;
        } else if (job.answerTooLarge || job.headerTooLarge || notHttp || MalformedAnswer(job)) {
            m_lastNetworkError = NetworkError::kInvalidServerResponse;
        } else {
            m_lastNetworkError = NetworkErrorFromCurl(job.code);
        }
        return Status::Fail;
    }
    char* contentType = nullptr;
    if (Curl().easy_getinfo(job.easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
        contentType != nullptr) {
        job.answerContentType.assign(contentType);
    }
    try {
        std::optional<std::string> text =
            AnswerToUtf8(std::move(job.answer), job.answerContentType, &m_textRefusal);
        if (!text) {
            // The exchange itself worked; its answer is text that cannot be
            // read, which the caller refuses as it refuses an unreadable
            // document.
            return Status::Ok;
        }
        m_response = std::move(*text);
    } catch (const std::bad_alloc&) {
        m_response.clear();
        return Status::Fail;
    }
    return Status::Ok;
}

} // namespace harvo
