#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Identifies the device by its plant and device codes and fetches what it needs
// before any work: its identifier at the server, the plant, the stockrooms with
// their areas. Also the settings screen's connection test, then with the codes
// under test.
class SettingsWebService final : public ServiceMessage {
public:
    SettingsWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
    void ReadResponse(const XmlCursor& answerRoot) override;
};

std::string BuildSettingsRequest(const CHarvoDoc& doc, std::string_view namespaceBase);
// Fills settings (created by the first answer) and mobileDeviceId.
void ReadSettingsAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot);

} // namespace harvo
