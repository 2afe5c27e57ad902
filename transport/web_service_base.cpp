#include "transport/web_service_base.h"

#include <malloc.h>
#include <optional>

#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"
#include "storage/file_helpers.h"
#include "storage/settings_file.h"
#include "storage/text_file_replacement.h"
#include "storage/translation_table.h"
#include "transport/answer_document.h"
#include "transport/background_work.h"
#include "transport/network_error_message.h"
#include "transport/network_error_numbers.h"
#include "transport/soap_answer.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {
namespace {

constexpr const char* kCaption = "Harvo";
constexpr std::string_view kFaultFile = "\\Harvo_XML\\Log\\ErrDownload.xml";
// Answers up to this size read in well under a millisecond.
constexpr std::size_t kReadAloneBytes = 32 * 1024;
// An answer of this size or more gives its memory back to the system once read.
constexpr std::size_t kLargeAnswer = 1 << 20;

// The answer as the response log shows it: without the XML declaration and
// without anything after the envelope's end.
std::string_view LoggedAnswer(std::string_view answer) {
    if (answer.starts_with("<?xml")) {
        const std::size_t end = answer.find(wire::kDeclarationEnd);
        if (end != std::string_view::npos) {
            answer.remove_prefix(end + wire::kDeclarationEnd.size());
        }
    }
    const std::size_t envelopeEnd = answer.find(wire::kEnvelopeEnd);
    if (envelopeEnd != std::string_view::npos) {
        answer = answer.substr(0, envelopeEnd + wire::kEnvelopeEnd.size());
    }
    return answer;
}

// Closes the call's connection on every way out of Call.
class CloseOnExit final {
public:
    explicit CloseOnExit(HttpExchange& exchange) : m_exchange(exchange) {}
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;
    ~CloseOnExit() { m_exchange.Close(); }

private:
    HttpExchange& m_exchange;
};

} // namespace

WebServiceBase::WebServiceBase(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config)
    : m_whileWaiting(config.whileWaiting), m_readingHook(config.whileWaiting), m_exchange(config),
      m_language(doc.language), m_doc(doc), m_host(host) {}

WebServiceBase::~WebServiceBase() = default;

std::string WebServiceBase::Translated(std::string_view key) const {
    return Translate(m_language, key);
}

void WebServiceBase::ShowError(const std::string& text) {
    m_errorText = text;
    m_host.PlayCue(Cue::Refused);
    m_host.ShowMessageBox(text, kCaption, MessageIcon::Error);
}

void WebServiceBase::ShowInfo(const std::string& text) {
    m_host.ShowSelfClosingMessage(kCaption, text);
}

std::uint32_t WebServiceBase::ShowNetworkError(std::uint32_t number, const std::string& caption) {
    if (number == NetworkError::kNone) {
        return 0;
    }
    m_errorText = NetworkErrorMessage(number, m_language);
    m_host.PlayCue(Cue::Refused);
    m_host.ShowMessageBox(m_errorText, caption, MessageIcon::Error);
    return number;
}

std::string WebServiceBase::StorageFolder() const {
    if (StorageCardMissing(m_doc.storageLocation)) {
        return {};
    }
    return std::string(UsableStorageLocation(m_doc.storageLocation));
}

void WebServiceBase::RewriteSettingsFile() const {
    WriteSettingsFile(m_doc.storageLocation, m_doc.languageName, m_doc.showScreenKeyboard,
                      m_doc.plantCode, m_doc.pdaCode, m_doc.hostIP, m_doc.portNumber, m_doc.warPath,
                      m_doc.cuesOn ? "Y" : "N", std::to_string(m_doc.cueVolume));
}

bool WebServiceBase::SendingAgainIsSafe() {
    const std::string function = FunctionCode();
    return function == wire::kFunctionMoveStock || function == wire::kFunctionStockCount;
}

WebServiceBase::CallResult WebServiceBase::Call(std::string_view webPath, CallMode mode) {
    const CloseOnExit closeOnExit(m_exchange);
    return Exchange(webPath, mode);
}

WebServiceBase::CallResult WebServiceBase::Exchange(std::string_view webPath, CallMode mode) {
    const bool testMode = mode == CallMode::Test;
    m_errorText.clear();
    m_serviceRefused = false;
    m_doc.lastRefusalCode.clear();
    m_envelope.Reset();

    const std::string& host = m_doc.useEditedSettings ? m_doc.editHostIP : m_doc.hostIP;
    const std::string& port = m_doc.useEditedSettings ? m_doc.editPortNumber : m_doc.portNumber;
    if (host.empty() || port.empty() || port == "0") {
        m_errorText = Translated("msgAddressNotAvail");
        m_host.PlayCue(Cue::Refused);
        m_host.ShowMessageBox(m_errorText, Translated("msgErrInt"), MessageIcon::Error);
        return CallResult::NotExchanged;
    }

    std::string address = "http://" + host + ":" + port + "/";
    address += webPath.empty() ? wire::kDefaultWebPath : webPath;
    address += wire::kAddressSuffix;

    if (testMode) {
        ShowInfo(Translated("lblConnect") + "\n" + Translated("lblHostIP") + ": " + host + "\n" +
                 Translated("lblPortNr") + ": " + port);
    }

    if (m_exchange.Connect(address) != Status::Ok) {
        if (ShowNetworkError(m_exchange.lastNetworkError(), Translated("msgErrInt")) == 0) {
            ShowError(Translated("msgAddressNotAvail"));
        }
        return CallResult::NotExchanged;
    }

    // The probe: an empty POST that shows the service is there before the
    // real request is built and sent.
    m_envelope.Assemble();
    if (m_exchange.Post(m_envelope) != Status::Ok) {
        const std::uint32_t error = m_exchange.lastNetworkError();
        // A reset probe means nothing listens for the service at that address.
        // Without any known reason the operator still learns that the address
        // did not work.
        if (error == NetworkError::kConnectionReset ||
            ShowNetworkError(error, Translated("msgErrInt")) == 0) {
            ShowError(Translated("msgAddressNotAvail"));
        }
        return CallResult::NotExchanged;
    }
    m_probeRecognised = true;
    if (testMode) {
        // Some SOAP stacks answer the empty probe with a page or a bare error
        // of their own and serve every real request. The connection test's
        // request changes nothing at the service, so it is sent and decides.
        const std::string probeAnswer = m_exchange.GetResponse();
        m_probeRecognised =
            probeAnswer.empty() || probeAnswer.find(wire::kProbeAnswerMarker) != std::string::npos;
        ShowInfo(Translated(m_probeRecognised ? "msgConnected" : "msgProbeNotRecognised"));
        ShowInfo(Translated("msgProcessRequest") + "\n" + Translated("msgPleaseWait"));
    }

    if (m_envelope.BeginEnvelope() != Status::Ok || m_envelope.BeginBody() != Status::Ok ||
        m_envelope.BodyStartElement(wire::kOperationName, wire::kServiceNamespace,
                                    wire::kServicePrefix) != Status::Ok) {
        return CallResult::NotExchanged;
    }
    try {
        const std::string header = EscapeXmlText(BuildServiceHeader());
        const std::string body = EscapeXmlText(BuildRequestBody());
        if (m_envelope.BodyElement(wire::kHeaderParameter, std::nullopt, std::nullopt, header) !=
                Status::Ok ||
            m_envelope.BodyElement(wire::kBodyParameter, std::nullopt, std::nullopt, body) !=
                Status::Ok ||
            m_envelope.BodyEndElement(wire::kOperationName, wire::kServicePrefix) != Status::Ok ||
            m_envelope.EndBody() != Status::Ok || m_envelope.EndEnvelope() != Status::Ok ||
            m_envelope.Assemble() != Status::Ok) {
            return CallResult::Failed;
        }
    } catch (const std::bad_alloc&) {
        return CallResult::Failed;
    }

    const Status sent = m_exchange.Post(m_envelope, wire::kSoapAction,
                                        ChangesNothing() ? HttpExchange::Resend::OnceOnNewConnection
                                                         : HttpExchange::Resend::Never);
    if (sent != Status::Ok) {
        const std::uint32_t error = m_exchange.lastNetworkError();
        if (SendingAgainIsSafe() && (error == NetworkError::kConnectionAborted ||
                                     error == NetworkError::kConnectionReset)) {
            // The request went out and its answer was lost: the service may
            // have made the change, and it answers the same request sent
            // again without making it twice.
            m_errorText = NetworkErrorMessage(error, m_language) + "\n" +
                          Translated("msgAnswerLostSendAgain");
            m_host.ShowMessageBox(m_errorText, Translated("msgErrIntHTTP"), MessageIcon::Error);
        } else if (ShowNetworkError(error, Translated("msgErrIntHTTP")) == 0) {
            ShowError(Translated("msgIntErrReq"));
        }
        return CallResult::Failed;
    }
    if (!m_exchange.textRefusal().empty()) {
        // No fault either: the fault file is about the last answer.
        DeleteDeviceFile(StorageFolder() + std::string(kFaultFile));
        RefuseUnreadable(m_exchange.textRefusal(), {}, ResponseLogPath());
        RewriteSettingsFile();
        return CallResult::Failed;
    }
    std::string answer = m_exchange.TakeResponse();
    // A small answer is read at once on this thread: handing each step to the
    // worker would cost more than the step, and waits for a free processor.
    m_readingHook = answer.size() > kReadAloneBytes ? m_whileWaiting : std::function<void()>();

    SoapAnswer envelope;
    RunWhileWaiting(m_readingHook, [&] { envelope = SoapAnswer::Read(answer); });
    const std::string faultFile = StorageFolder() + std::string(kFaultFile);
    if (envelope.kind() == SoapAnswer::Kind::Fault) {
        WriteTextFile(faultFile, answer, Durability::Diagnostic);
        ShowError(Translated("msgIntErrReq"));
        return CallResult::Failed;
    }
    DeleteDeviceFile(faultFile);

    const std::string responseLogPath = ResponseLogPath();
    AnswerCheck checked = AnswerCheck::Refused;
    if (envelope.kind() == SoapAnswer::Kind::Unreadable) {
        // Not an answer of the service (an empty answer, a web page, a cut-off
        // envelope): nothing may be read from it as if it were one. When the
        // probe was not answered as the service does either, the address
        // leads to something else.
        if (m_probeRecognised) {
            ShowNetworkError(NetworkError::kInvalidServerResponse, Translated("msgErrIntHTTP"));
        } else {
            ShowError(Translated("msgInvalidIPWS"));
        }
        RefuseAnswer(envelope.reason(), answer, responseLogPath);
    } else {
        checked = CheckAnswer(answer, envelope.returnValue(), responseLogPath, mode);
    }
    RewriteSettingsFile();
    return checked == AnswerCheck::Read ? CallResult::Read : CallResult::Failed;
}

bool WebServiceBase::RefuseAnswer(std::string_view reason, const std::string& answer,
                                  const std::string& responseLogPath) {
    std::string line = "WebServiceBase.Error reading the answer";
    const std::string function = FunctionCode();
    if (!function.empty()) {
        line += " to " + function;
    }
    line += ": ";
    line += reason;
    const bool logged = WriteActivityLog(m_doc.storageLocation, NarrowText(line));
    if (!responseLogPath.empty()) {
        WriteTextFile(responseLogPath, m_errorText + " " + std::string(LoggedAnswer(answer)),
                      Durability::Diagnostic);
    }
    return logged;
}

void WebServiceBase::RefuseUnreadable(std::string_view reason, const std::string& answer,
                                      const std::string& responseLogPath) {
    // The reason is logged first, so the message can tell whether the
    // technician will find it.
    m_errorText = Translated("msgAnswerUnreadable");
    if (!RefuseAnswer(reason, answer, responseLogPath)) {
        m_errorText = Translated("msgAnswerUnreadableNotLogged");
    }
    m_host.PlayCue(Cue::Refused);
    m_host.ShowMessageBox(m_errorText, kCaption, MessageIcon::Error);
}

WebServiceBase::AnswerCheck WebServiceBase::CheckAnswer(std::string& answer,
                                                        std::string& returnValue,
                                                        const std::string& responseLogPath,
                                                        CallMode mode) {
    const bool testMode = mode == CallMode::Test;
    const std::string answerRoot = AnswerRootName();
    // The payload goes to the response log while the document is checked,
    // before the parser takes its text; the log is replaced by it only for an
    // answer that is read.
    TextFileReplacement payloadLog(responseLogPath, Durability::Diagnostic);
    std::optional<AnswerDocument> checked;
    RunWhileWaiting(m_readingHook, [&] {
        checked.emplace(AnswerDocument::Check(
            std::move(returnValue), answerRoot,
            [&payloadLog](std::string_view part) { payloadLog.Append(part); }));
    });
    if (!checked->readable()) {
        RefuseUnreadable(checked->refusal(), answer, responseLogPath);
        return AnswerCheck::Refused;
    }

    const std::string& code = checked->code();
    if (!code.empty() && code != " ") {
        std::string text;
        bool show = true;
        if (code == wire::kInvalidUserCode) {
            const std::string& message = checked->message();
            if (message == wire::kInvalidUserMessage) {
                text = Translated("ErrInvalidUser");
            } else if (message == wire::kNoConnectionMessage) {
                text = Translated("ErrServerDown");
            } else {
                text = Translated("ErrServerDown1");
            }
        } else {
            // The server's own message reads as the parser decoded it.
            text = code == wire::kErrorCode ? checked->message() : Translated(code);
            // The first count warning after a count starts is expected and
            // passes silently.
            if (code == wire::kFirstCountWarningCode && !m_doc.hrvo028Seen) {
                m_doc.hrvo028Seen = true;
                show = false;
            }
        }
        if (show) {
            m_host.PlayCue(Cue::Refused);
            m_host.ShowMessageBox(text, Translated("lblImportDate"), MessageIcon::None);
        }
        m_errorText = text;
        m_serviceRefused = code != wire::kInvalidUserCode;
        m_doc.lastRefusalCode = code;
        WriteTextFile(responseLogPath, text + " " + std::string(LoggedAnswer(answer)),
                      Durability::Diagnostic);
        return AnswerCheck::Refused;
    }
    if (testMode) {
        ShowInfo(Translated("msgRequestProcessedSuccessfully"));
    }
    // The answer as it came is needed no more: a large answer is not held
    // beside its document and the records read from it.
    const bool large = answer.size() >= kLargeAnswer;
    std::string().swap(answer);
    // The payload is logged also when the reader then refuses it: the
    // response log shows what the reason in the activity log is about.
    payloadLog.Commit();
    std::optional<std::string> incomplete;
    // The reader fills the document's records while the window only paints:
    // input is dropped during a call, and painting reads no answer record.
    RunWhileWaiting(m_readingHook, [&] {
        // glibc keeps large freed blocks in its heap once a few large answers
        // have come and gone, and neither the records nor, later, anything
        // else fits into the holes: the answer's memory and then the parsed
        // document's go back to the system.
        if (large) {
            ::malloc_trim(0);
        }
        // A reader checks the whole answer before it changes the document and
        // throws for one that is not whole, which is then refused like an
        // unreadable document.
        try {
            ReadResponse(checked->root());
        } catch (const std::exception& error) {
            incomplete = error.what();
        }
        checked.reset();
        if (large) {
            ::malloc_trim(0);
        }
    });
    if (incomplete) {
        RefuseUnreadable(*incomplete, {}, {});
        return AnswerCheck::Refused;
    }
    if (testMode) {
        if (!m_probeRecognised) {
            ShowInfo(Translated("msgServiceFoundByRequest"));
        }
        ShowInfo(Translated("lblConSucces"));
    }
    return AnswerCheck::Read;
}

} // namespace harvo
