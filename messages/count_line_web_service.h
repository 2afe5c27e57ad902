#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Asks for the next line to count at the current location: one stock
// reservation with its expected quantity. Its reservation becomes the one the
// stock count, unique item and correction messages send.
class CountLineWebService final : public ServiceMessage {
public:
    CountLineWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

protected:
    std::string ComposeRequestBody() const override;
    void ReadResponse(const XmlCursor& answerRoot) override;
};

std::string BuildCountLineRequest(const CHarvoDoc& doc, std::string_view namespaceBase);
// Fills countLine and sets stockReservationPerGradeId.
void ReadCountLineAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot);

} // namespace harvo
