#pragma once

#include <string>
#include <string_view>

#include "messages/service_message.h"

namespace harvo {

// Sends one scanned unique item code with the current location and stock
// reservation; an item the server accepts is appended to the document's
// accepted unique items, which the stock correction and the move later send.
// The scan unique items screen runs it directly, not by kind.
class UniqueStockItemWebService final : public ServiceMessage {
public:
    UniqueStockItemWebService(CHarvoDoc& doc, IDialogHost& host, const ServiceConfig& config);

    static const MessageDefinition kDefinition;

    // Looks up one scanned code: "OK" when the exchange succeeded (whether or
    // not the server accepted an item), otherwise the error text the operator
    // has already been shown.
    std::string CallForItem(std::string_view webPath, CallMode mode, std::string_view scannedCode);

    const std::string& uniqueItemCode() const { return m_uniqueItemCode; }

protected:
    std::string ComposeRequestBody() const override;
    void ReadResponse(const XmlCursor& answerRoot) override;

private:
    std::string m_uniqueItemCode;
};

std::string BuildUniqueStockItemRequest(const CHarvoDoc& doc, std::string_view uniqueItemCode,
                                        std::string_view namespaceBase);
// Appends the answer's item, if any, to acceptedUniqueItems.
void ReadUniqueStockItemAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot);

} // namespace harvo
