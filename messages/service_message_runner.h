#pragma once

#include <memory>
#include <string>

#include "shell/document/message_runner.h"
#include "shell/document/unique_item_lookup.h"
#include "transport/service_config.h"
#include "transport/web_service_base.h"

namespace harvo {

class CHarvoDoc;
class IDialogHost;

// Runs a service message by kind for the screen switch and the screens: one
// message object per exchange, the busy cursor while it runs. It reports only
// whether the exchange and its reading succeeded; the message has shown every
// failure to the operator already.
class ServiceMessageRunner final : public IMessageRunner, public IUniqueItemLookup {
public:
    ServiceMessageRunner(CHarvoDoc& doc, IDialogHost& host, ServiceConfig config);

    bool RunServiceMessage(MessageKind kind, CallMode mode, const std::string& webPath) override;
    UniqueItemVerdict CallForItem(const std::string& webPath,
                                  std::string_view scannedCode) override;

    // The message of a kind, or none for a value that names no kind.
    std::unique_ptr<WebServiceBase> CreateMessage(MessageKind kind) const;

private:
    CHarvoDoc& m_document;
    IDialogHost& m_host;
    ServiceConfig m_config;
};

} // namespace harvo
