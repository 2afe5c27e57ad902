#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/document/call_mode.h"
#include "transport/http_exchange.h"
#include "transport/service_config.h"
#include "transport/soap_envelope.h"
#include "transport/xml_cursor.h"

namespace harvo {

class CHarvoDoc;
class IDialogHost;
class TranslationTable;

// One exchange with the warehouse service: the base of every service message.
// A message supplies its function code, service header, request body, response
// log path and the reading of the answer; this class builds the address from
// the settings, checks host and service with an empty probe, sends the
// envelope, reads the answer by XML namespaces whatever SOAP stack wrote it,
// recognises SOAP faults and the errors the server reports in the answer,
// tells the operator about every failure, logs the answer and hands the root
// of the checked answer document to ReadResponse. It never calls ReadResponse
// for an answer that failed or whose document cannot be read.
class WebServiceBase {
public:
    // How a call ended. The connection is closed on every path.
    enum class CallResult {
        // The answer was read.
        Read,
        // No exchange with the service took place: address missing, host or
        // service unreachable, probe refused.
        NotExchanged,
        // The request was sent, or building it failed, and the call failed.
        Failed,
    };
    // What the examination of an answer found.
    enum class AnswerCheck {
        // The answer held a readable answer document, which was logged and read.
        Read,
        // The server reported an error or the document cannot be read.
        Refused,
    };

    WebServiceBase(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);
    WebServiceBase(const WebServiceBase&) = delete;
    WebServiceBase& operator=(const WebServiceBase&) = delete;
    virtual ~WebServiceBase();

    virtual std::string BuildServiceHeader() { return {}; }
    // Also writes the body to the message's request log.
    virtual std::string BuildRequestBody() { return {}; }
    virtual std::string ResponseLogPath() { return {}; }
    // `answerRoot` is the root element of the checked answer document; the
    // cursor's texts read as the service's answers always have (see
    // XmlTextForm::ServiceAnswer). A reader throws for an answer that is not
    // whole, before it has changed anything; the exception's text is the
    // reason the activity log is given, and the answer is refused.
    virtual void ReadResponse(const XmlCursor& answerRoot) { static_cast<void>(answerRoot); }
    virtual std::string FunctionCode() { return {}; }
    // The root element of the message's answer document; an answer with
    // another root is refused. Empty: any root.
    virtual std::string AnswerRootName() { return {}; }
    // Whether the request only reads at the service, so that sending it twice
    // changes nothing. Only such a request is sent again when the server
    // closed its kept-alive connection under it.
    virtual bool ChangesNothing() { return false; }
    // Whether the request makes a change that the service does not make
    // twice when the same request comes again after its answer was lost, so
    // the operator may be told to send it again: a move and a count.
    virtual bool SendingAgainIsSafe();

    CallResult Call(std::string_view webPath, CallMode mode);

    // Examines the returnValue of the real request's answer. `answer` is the
    // whole HTTP answer, for the logs, released before the document is read;
    // the document is parsed in `returnValue`'s text, which is taken.
    AnswerCheck CheckAnswer(std::string& answer, std::string& returnValue,
                            const std::string& responseLogPath, CallMode mode);

    // The last error or server message of the call; empty after a success.
    const std::string& errorText() const { return m_errorText; }
    // Whether the last call failed because the service answered and refused
    // the request with an error of its business (a code and a message), as
    // opposed to no usable answer at all (network, fault, invalid user).
    bool serviceRefused() const { return m_serviceRefused; }

    // Message box with caption "Harvo" and the error icon.
    void ShowError(const std::string& text);
    // Self-closing message with caption "Harvo".
    void ShowInfo(const std::string& text);
    // Tells the operator why an exchange failed; returns the number, or 0
    // when it showed nothing because no reason is known.
    std::uint32_t ShowNetworkError(std::uint32_t number, const std::string& caption);

protected:
    CHarvoDoc& doc() const { return m_doc; }
    IDialogHost& dialogHost() const { return m_host; }

private:
    // The text of a key in the operator's language.
    std::string Translated(std::string_view key) const;
    // Device folder of the fault file: the storage location, or the root when
    // the storage card it names is not present.
    std::string StorageFolder() const;
    CallResult Exchange(std::string_view webPath, CallMode mode);
    void RewriteSettingsFile() const;
    // Records why the answer cannot be read in the activity log and, with the
    // message the operator saw, in the response log. False when the activity
    // log could not be written (a removed storage card).
    bool RefuseAnswer(std::string_view reason, const std::string& answer,
                      const std::string& responseLogPath);
    // Refuses an answer whose text or document cannot be read, or that is not
    // whole: the reason goes to the logs, and the operator is told that the
    // answer cannot be read and whether the reason is in the activity log.
    void RefuseUnreadable(std::string_view reason, const std::string& answer,
                          const std::string& responseLogPath);

    std::function<void()> m_whileWaiting;
    // The hook while the answer of the call is read: none for a small one.
    std::function<void()> m_readingHook;
    std::string m_errorText;
    bool m_serviceRefused = false;
    // Whether the connection test's probe was answered as the service does.
    bool m_probeRecognised = true;
    SoapEnvelope m_envelope;
    HttpExchange m_exchange;
    const TranslationTable& m_language;
    CHarvoDoc& m_doc;
    IDialogHost& m_host;
};

} // namespace harvo
