#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Checks a scanned location code with the server and obtains the location's
// identifier: the source of a count or move, or in target mode the location a
// move goes to.
class StockroomLocationWebService final : public ServiceMessage {
public:
    StockroomLocationWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
    void ReadResponse(const XmlCursor& answerRoot) override;
};

std::string BuildStockroomLocationRequest(const CHarvoDoc& doc, std::string_view namespaceBase);
// Fills stockroomLocation and sets targetLocationId in target mode, otherwise
// currentLocationId.
void ReadStockroomLocationAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot);

} // namespace harvo
