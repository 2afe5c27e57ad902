#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Fetches the pick list this device is to work in the chosen stockroom (and
// area): its identifier, number and progress counts.
class PickListWebService final : public ServiceMessage {
public:
    PickListWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
    void ReadResponse(const XmlCursor& answerRoot) override;
};

std::string BuildPickListRequest(const CHarvoDoc& doc, std::string_view namespaceBase);
// Fills pickList, created by the first answer and refilled by every later one.
void ReadPickListAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot);

} // namespace harvo
