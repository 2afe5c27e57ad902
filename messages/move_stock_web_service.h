#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Moves stock of the chosen reservation from the current location to the
// target location: a non-unique quantity and/or the accepted unique items. The
// answer is not read.
class MoveStockWebService final : public ServiceMessage {
public:
    MoveStockWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
};

std::string BuildMoveStockRequest(const CHarvoDoc& doc, std::string_view namespaceBase);

} // namespace harvo
