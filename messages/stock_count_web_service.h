#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Reports the quantity counted for the current count line at the current
// location. The answer is parsed to catch a broken one, but nothing in it is
// read.
class StockCountWebService final : public ServiceMessage {
public:
    StockCountWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
};

std::string BuildStockCountRequest(const CHarvoDoc& doc, std::string_view namespaceBase);

} // namespace harvo
