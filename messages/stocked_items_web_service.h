#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Asks what stock lies at the current location: one entry per stock
// reservation with its unique and non-unique quantities, the items a move can
// take.
class StockedItemsWebService final : public ServiceMessage {
public:
    StockedItemsWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
    void ReadResponse(const XmlCursor& answerRoot) override;
};

std::string BuildStockedItemsRequest(const CHarvoDoc& doc, std::string_view namespaceBase);
// Fills stockedItems, created by the first answer; its list is replaced by
// every answer.
void ReadStockedItemsAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot);

} // namespace harvo
