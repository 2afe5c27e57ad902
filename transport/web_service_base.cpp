#include "transport/web_service_base.h"

#include "shell/document/app_constants.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "storage/file_helpers.h"
#include "storage/settings_file.h"
#include "storage/translation_table.h"
#include "transport/network_error_message.h"
#include "transport/network_error_numbers.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {
namespace {

constexpr const char* kCaption = "Harvo";
constexpr std::string_view kFaultFile = "\\Harvo_XML\\Log\\ErrDownload.xml";

// The position of `marker` when it occurs after the first character.
std::size_t FindAfterFirst(std::string_view text, std::string_view marker, std::size_t from = 0) {
    const std::size_t at = text.find(marker, from);
    return at == 0 ? text.find(marker, 1) : at;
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

WebServiceBase::WebServiceBase(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config,
                               CallMode mode)
    : m_mode(mode), m_exchange(config), m_language(doc.language), m_doc(doc), m_host(host) {}

WebServiceBase::~WebServiceBase() = default;

std::string WebServiceBase::T(std::string_view key) const {
    return Translate(m_language, key);
}

void WebServiceBase::ShowError(const std::string& text) {
    m_errorText = text;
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
                      m_doc.plantCode, m_doc.pdaCode, m_doc.hostIP, m_doc.portNumber,
                      m_doc.warPath);
}

int WebServiceBase::Call(std::string_view version, std::string_view webPath, CallMode mode) {
    // The version travels in the message's own service header.
    static_cast<void>(version);
    const CloseOnExit closeOnExit(m_exchange);
    return Exchange(webPath, mode);
}

int WebServiceBase::Exchange(std::string_view webPath, CallMode mode) {
    const bool testMode = mode == CallMode::Test;
    m_errorText.clear();
    m_serviceRefused = false;
    m_envelope.Reset();

    const std::string& host = m_doc.useEditedSettings ? m_doc.editHostIP : m_doc.hostIP;
    const std::string& port = m_doc.useEditedSettings ? m_doc.editPortNumber : m_doc.portNumber;
    if (host.empty() || port.empty() || port == "0") {
        m_errorText = T("msgAddressNotAvail");
        m_host.ShowMessageBox(m_errorText, T("msgErrInt"), MessageIcon::Error);
        return 1;
    }

    std::string address = "http://" + host + ":" + port + "/";
    address += webPath.empty() ? wire::kDefaultWebPath : webPath;
    address += wire::kAddressSuffix;

    if (testMode) {
        ShowInfo(T("lblConnect") + "\n" + T("lblHostIP") + ": " + host + "\n" + T("lblPortNr") +
                 ": " + port);
    }

    if (m_exchange.Connect(address) != Status::Ok) {
        if (ShowNetworkError(m_exchange.lastNetworkError(), T("msgErrInt")) == 0) {
            ShowError(T("msgAddressNotAvail"));
        }
        return 1;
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
            ShowNetworkError(error, T("msgErrInt")) == 0) {
            ShowError(T("msgAddressNotAvail"));
        }
        return 1;
    }
    if (testMode) {
        const std::string probeAnswer = m_exchange.GetResponse();
        if (!probeAnswer.empty() &&
            probeAnswer.find(wire::kProbeAnswerMarker) == std::string::npos) {
            ShowError(T("msgInvalidIPWS"));
            return 1;
        }
        ShowInfo(T("msgConnected"));
        ShowInfo(T("msgProcessRequest") + "\n" + T("msgPleaseWait"));
    }

    if (m_envelope.BeginEnvelope() != Status::Ok || m_envelope.BeginBody() != Status::Ok ||
        m_envelope.BodyStartElement(wire::kOperationName, wire::kServiceNamespace,
                                    wire::kServicePrefix) != Status::Ok) {
        return 1;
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
            return 2;
        }
    } catch (const std::bad_alloc&) {
        return 2;
    }

    const Status sent = m_exchange.Post(m_envelope, wire::kSoapAction);
    const std::string answer = m_exchange.GetResponse();
    if (sent != Status::Ok) {
        if (ShowNetworkError(m_exchange.lastNetworkError(), T("msgErrIntHTTP")) == 0) {
            ShowError(T("msgIntErrReq"));
        }
        return 2;
    }

    const std::string faultFile = StorageFolder() + std::string(kFaultFile);
    const std::size_t fault = answer.find(wire::kFaultMarker);
    if (fault != std::string::npos && fault > 0) {
        WriteTextFile(faultFile, answer);
        ShowError(T("msgIntErrReq"));
        return 2;
    }
    DeleteDeviceFile(faultFile);

    const int checked = CheckAnswer(answer, ResponseLogPath(), mode);
    RewriteSettingsFile();
    return checked == 0 ? 0 : 2;
}

int WebServiceBase::CheckAnswer(std::string answer, const std::string& responseLogPath,
                                CallMode mode) {
    const bool testMode = mode == CallMode::Test;
    const std::size_t declarationEnd = FindAfterFirst(answer, wire::kDeclarationEnd);
    if (declarationEnd != std::string::npos) {
        answer.erase(0, declarationEnd + wire::kDeclarationEnd.size());
    }
    const std::size_t envelopeEnd = answer.find(wire::kEnvelopeEnd);
    if (envelopeEnd != std::string::npos) {
        answer.erase(envelopeEnd + wire::kEnvelopeEnd.size());
    }

    const std::string code = GetPayloadElementText(answer, wire::kCodeElement);
    if (!code.empty() && code != " ") {
        std::string text;
        bool show = true;
        if (code == wire::kInvalidUserCode) {
            const std::string message = GetPayloadElementText(answer, wire::kMessageElement);
            if (message == AppConstants::strErrInvalidUser) {
                text = T("ErrInvalidUser");
            } else if (message == AppConstants::strErrNoConnection) {
                text = T("ErrServerDown");
            } else {
                text = T("ErrServerDown1");
            }
        } else {
            // The server's own message is still escaped inside returnValue;
            // the operator reads it decoded.
            text = code == AppConstants::strError
                       ? UnescapeXmlText(GetPayloadElementText(answer, wire::kMessageElement))
                       : T(code);
            // The first count warning after a count starts is expected and
            // passes silently.
            if (code == wire::kFirstCountWarningCode && !m_doc.hrvo028Seen) {
                m_doc.hrvo028Seen = true;
                show = false;
            }
        }
        if (show) {
            m_host.ShowMessageBox(text, T("lblImportDate"), MessageIcon::None);
        }
        m_errorText = text;
        m_serviceRefused = code != wire::kInvalidUserCode;
        WriteTextFile(responseLogPath, text + " " + answer);
        return 1;
    }

    // The answer document starts a fixed count of characters after the start
    // of "<returnValue>": the service writes its declaration exactly so.
    const std::size_t start = FindAfterFirst(answer, wire::kReturnValueStart);
    const std::size_t end =
        start == std::string::npos ? std::string::npos : answer.find(wire::kReturnValueEnd, start);
    const std::size_t payload = start + wire::kAnswerPayloadOffset;
    if (start == std::string::npos || end == std::string::npos || end < payload) {
        // Not an answer of the service (an empty answer, a web page, a cut-off
        // envelope): nothing may be read from it as if it were one.
        ShowNetworkError(NetworkError::kInvalidServerResponse, T("msgErrIntHTTP"));
        WriteTextFile(responseLogPath, m_errorText + " " + answer);
        return 1;
    }
    answer = answer.substr(payload, end + wire::kReturnValueEnd.size() - payload);

    if (testMode) {
        ShowInfo(T("msgRequestProcessedSuccessfully"));
    }
    answer.insert(0, wire::kReturnValueStart);
    answer = UnescapeXmlText(answer);
    WriteTextFile(responseLogPath, answer);
    ReadResponse(answer);
    if (testMode) {
        ShowInfo(T("lblConSucces"));
    }
    return 0;
}

std::string WebServiceBase::GetPayloadElementText(std::string_view answer, std::string_view name) {
    std::string open = "&lt;" + std::string(name) + " xmlns=\"\"&gt;";
    std::size_t at = answer.find(open);
    if (at == std::string_view::npos) {
        open = "&lt;" + std::string(name) + "&gt;";
        at = answer.find(open);
    }
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string close = "&lt;/" + std::string(name) + "&gt;";
    const std::size_t from = at + open.size();
    const std::size_t to = answer.find(close, from);
    if (to == std::string_view::npos) {
        return {};
    }
    return std::string(answer.substr(from, to - from));
}

} // namespace harvo
