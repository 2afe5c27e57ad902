#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Ends the unique item check of a stock count: sends the unique items accepted
// at the current location for the current reservation, so the server can
// correct its unique stock. The answer is not read.
class StockCorrectionWebService final : public ServiceMessage {
public:
    StockCorrectionWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
};

std::string BuildStockCorrectionRequest(const CHarvoDoc& doc, std::string_view namespaceBase);

} // namespace harvo
