/*
 * Turns HTTP requests into SOAP operations and their outcomes into HTTP responses. Handle checks
 * the path and the method, answers the WSDL request and the refusals itself and passes a POST to
 * Post. Post parses the envelope and gives the operation to the runner, whose outcome may come
 * later and on another thread; the response is then built inside the resume callback. Each path
 * writes one log line and then calls answered once, with the remembered write, if there is one,
 * beside the response.
 */
#include "server/service/service_endpoint.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <variant>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>

#include "server/service/operation_runner.h"
#include "server/service/request_log.h"
#include "server/soap/soap_request.h"
#include "server/soap/soap_response.h"
#include "server/soap/wsdl_document.h"
#include "wire/service_constants.h"

namespace harvo::server {

namespace http = boost::beast::http;

namespace {

// Converts between the two string view types without copying, so the result is valid only as long
// as the text it came from.
std::string_view View(boost::beast::string_view text) {
    return {text.data(), text.size()};
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // Takes unsigned char because tolower is undefined for negative values, which a plain char may
    // hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Takes the version and keep-alive flag as plain values, so that an answer can be built when the
// request itself is no longer at hand; the overload below reads them from a request.
HttpResponse Reply(unsigned version, bool keepAlive, http::status status, std::string body,
                   std::string_view contentType = "text/xml; charset=utf-8") {
    HttpResponse response(status, version);
    response.set(http::field::server, "harvo-server");
    response.set(http::field::content_type,
                 boost::beast::string_view(contentType.data(), contentType.size()));
    response.keep_alive(keepAlive);
    response.body() = std::move(body);
    // Sets the length header from the body, so it must follow the assignment of the body.
    response.prepare_payload();
    return response;
}

HttpResponse Reply(const HttpRequest& request, http::status status, std::string body,
                   std::string_view contentType = "text/xml; charset=utf-8") {
    return Reply(request.version(), request.keep_alive(), status, std::move(body), contentType);
}

// The operation a SOAPAction names: the text without quotes, after its last
// "#" or "/" (standard clients write "urn:ZEV#processRequest" or a URL), or
// empty when the header is missing or empty.
std::string ActionOperation(std::string_view action) {
    // Quotes go first: otherwise the closing one would stay on the name, and processRequest" would
    // match no operation.
    while (!action.empty() && (action.front() == '"' || action.front() == ' ')) {
        action.remove_prefix(1);
    }
    while (!action.empty() && (action.back() == '"' || action.back() == ' ')) {
        action.remove_suffix(1);
    }
    const std::size_t cut = action.find_last_of("#/");
    if (cut != std::string_view::npos) {
        action.remove_prefix(cut + 1);
    }
    return std::string(action);
}

} // namespace

ServiceEndpoint::ServiceEndpoint(OperationRunner& runner, RequestLog& log)
    : m_runner(runner), m_log(log) {}

void ServiceEndpoint::MarkDelivered(const ServiceOutcome::Remembered& write) const {
    m_runner.MarkDelivered(write);
}

void ServiceEndpoint::MarkUndelivered(const ServiceOutcome::Remembered& write) const {
    m_runner.MarkUndelivered(write);
}

// Both callbacks are kept beyond this call only for a POST that reaches the runner; every other
// request is answered before Handle returns.
void ServiceEndpoint::Handle(const HttpRequest& request, const std::string& client,
                             const std::string& local, const Resume& resume,
                             Answered answered) const {
    const auto started = std::chrono::steady_clock::now();
    const std::string_view target = View(request.target());
    const std::size_t question = target.find('?');
    // Without a question mark, find gives npos and substr returns the whole target.
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const std::string endpoint = "/" + std::string(wire::kEndpointName);
    // Logs the HTTP status as the code and leaves the device empty, since none is known before a
    // body is parsed. It holds answered by reference, which works because it is used only before
    // Handle returns and never after answered has been moved to Post.
    auto logged = [&](HttpResponse response, std::string_view what) {
        m_log.Write(client, "", what, std::to_string(response.result_int()),
                    std::chrono::steady_clock::now() - started);
        answered(std::move(response), std::nullopt);
    };
    // Something must stand before the endpoint name: for a name E, "/x/E" is served, while "/E"
    // alone is not found.
    if (path.size() <= endpoint.size() || !path.ends_with(endpoint)) {
        return logged(Reply(request, http::status::not_found, "Not found\n", "text/plain"),
                      "unknown path");
    }
    const bool head = request.method() == http::verb::head;
    if (request.method() == http::verb::get || head) {
        // The case does not matter, so "?WSDL" and "?wsdl" both match, but the query must be that
        // word alone: "?wsdl=1" is not found.
        if (Lower(query) != "wsdl") {
            return logged(Reply(request, http::status::not_found, "Not found\n", "text/plain"),
                          head ? "HEAD" : "GET");
        }
        // Never the Host header: a client (or a cache in between) could make
        // the service describe itself at any address.
        const std::string& reached = !m_publicAddress.empty() ? m_publicAddress
                                     : !local.empty()         ? local
                                                              : m_defaultAddress;
        // Repeats the path of this request, so the description names the same path under which it
        // was fetched.
        const std::string address = "http://" + reached + std::string(path);
        HttpResponse response = Reply(request, http::status::ok, WsdlDocument::Text(address));
        if (head) {
            // The headers of the GET, its length included, without the body.
            const auto length = response.body().size();
            response.body().clear();
            response.content_length(length);
        }
        return logged(std::move(response), "WSDL");
    }
    if (request.method() != http::verb::post) {
        HttpResponse response =
            Reply(request, http::status::method_not_allowed, "Method not allowed\n", "text/plain");
        response.set(http::field::allow, "GET, HEAD, POST");
        return logged(std::move(response), "method not allowed");
    }
    Post(request, client, resume, std::move(answered));
}

// Failures found before the operation starts are answered at once through fault; after that only
// the runner's callback answers.
void ServiceEndpoint::Post(const HttpRequest& request, const std::string& client,
                           const Resume& resume, Answered answered) const {
    const auto started = std::chrono::steady_clock::now();
    // A fault goes out with HTTP status 500, as SOAP 1.1 over HTTP requires. It carries no
    // remembered write, because no operation has run at this point.
    auto fault = [&](std::string_view code, std::string_view text, std::string_view device,
                     std::string_view function) {
        m_log.Write(client, device, function, "fault", std::chrono::steady_clock::now() - started);
        answered(
            Reply(request, http::status::internal_server_error, SoapResponse::Fault(code, text)),
            std::nullopt);
    };
    // Checked before parsing, so a probe does not show up in the log as a fault.
    if (request.body().empty()) {
        // The handheld's probe before every request: an empty POST that only
        // shows the service is there. It is answered with a fault, as any empty
        // request, but logged as what it is.
        m_log.Write(client, "", "probe", "", std::chrono::steady_clock::now() - started);
        return answered(Reply(request, http::status::internal_server_error,
                              SoapResponse::Fault("Client", "The request has no SOAP envelope.")),
                        std::nullopt);
    }
    auto parsed = SoapRequest::Parse(request.body());
    if (const auto* refused = std::get_if<SoapFault>(&parsed)) {
        return fault(refused->faultCode, refused->faultString, "", "");
    }
    SoapRequest& call = std::get<SoapRequest>(parsed);
    const std::string action = ActionOperation(View(request[http::field::soapaction]));
    // The header is optional: an empty name is accepted and the Body alone decides. When it is
    // given, it must match exactly, in upper and lower case too.
    if (!action.empty() && action != call.operation) {
        return fault("Client", "The SOAPAction header names another operation than the Body.", "",
                     "");
    }
    // What the answer needs of the request, kept while the operation runs.
    const unsigned version = request.version();
    // Copied like the version, because request is only a reference and the outcome may arrive
    // after this method has returned.
    const bool keepAlive = request.keep_alive();
    // The callback owns copies of everything it needs except this endpoint, which must outlive the
    // operation. It is mutable because it moves answered onwards, so it can serve one outcome
    // only: a second call would find answered empty.
    m_runner.Run(
        std::move(call.header), std::move(call.body),
        [this, resume, answered = std::move(answered), client, version, keepAlive,
         started](ServiceOutcome outcome) mutable {
            // The outcome may arrive on a thread of the store's writer or of the pool, so the
            // logging and the answer are handed to resume instead of being done here.
            resume([this, answered = std::move(answered), client, version, keepAlive, started,
                    outcome = std::move(outcome)] {
                // Taken inside resume, so the logged time includes the wait in the queue and the
                // wait for resume to run this.
                const auto elapsed = std::chrono::steady_clock::now() - started;
                if (outcome.kind == ServiceOutcome::Kind::Fault) {
                    m_log.Write(client, outcome.device, outcome.function, "fault", elapsed);
                    return answered(Reply(version, keepAlive, http::status::internal_server_error,
                                          SoapResponse::Fault(outcome.faultCode, outcome.text)),
                                    std::nullopt);
                }
                m_log.Write(client, outcome.device, outcome.function, outcome.code, elapsed);
                // Answers with no response at all but still passes on the remembered write, so the
                // caller can have it marked.
                if (outcome.unanswered) {
                    return answered(std::nullopt, outcome.remembered);
                }
                // The remembered write goes along with the response because only the caller learns
                // whether it was delivered, and it then calls MarkDelivered or MarkUndelivered
                // with it.
                answered(
                    Reply(version, keepAlive, http::status::ok, SoapResponse::Answer(outcome.text)),
                    outcome.remembered);
            });
        });
}

} // namespace harvo::server
