#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Drives picking line by line: without a confirmed line it asks for the next
// line of the current pick list; with one it reports the quantity picked and
// receives the next line and the list's status. The answer's line location
// becomes the current location of the count, move and unique-item messages.
class PickLineAndQuantityWebService final : public ServiceMessage {
public:
    PickLineAndQuantityWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
    void ReadResponse(const XmlCursor& answerRoot) override;
    // A confirmation sent again finds its line done and changes nothing; the
    // request that only asks for a line changes nothing to begin with.
    bool SendingAgainIsSafe() override;
};

std::string BuildPickLineAndQuantityRequest(const CHarvoDoc& doc, std::string_view namespaceBase);
// Fills pickLineAnswer and its current line, and sets currentLocationId.
void ReadPickLineAndQuantityAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot);

} // namespace harvo
