/*
 * Turns a message kind into one exchange with the server and its outcome into a value for the
 * caller. Most callers come in through RunServiceMessage, which has CreateMessage build the
 * message object, calls it once and drops it. The lookup of a unique item takes its own path,
 * because it must pass a scanned code along and tell a refusal from a failure. The messages work
 * on the one document and dialog host held here by reference, so both must outlive the runner.
 */
#include "messages/service_message_runner.h"

#include <utility>

#include "messages/count_line_web_service.h"
#include "messages/move_stock_web_service.h"
#include "messages/pick_line_and_quantity_web_service.h"
#include "messages/pick_list_web_service.h"
#include "messages/settings_web_service.h"
#include "messages/stock_correction_web_service.h"
#include "messages/stock_count_web_service.h"
#include "messages/stocked_items_web_service.h"
#include "messages/stockroom_location_web_service.h"
#include "messages/unique_stock_item_web_service.h"
#include "shell/document/app_constants.h"
#include "shell/document/busy_scope.h"

namespace harvo {

ServiceMessageRunner::ServiceMessageRunner(CHarvoDoc& doc, IDialogHost& host, ServiceConfig config)
    : m_document(doc), m_host(host), m_config(std::move(config)) {}

// Has no case for the unique item message, which needs a scanned code and is built in CallForItem.
// A new kind needs its case here, or it ends in the null below.
std::unique_ptr<WebServiceBase> ServiceMessageRunner::CreateMessage(MessageKind kind) const {
    switch (kind) {
    case MessageKind::Settings:
        return std::make_unique<SettingsWebService>(m_document, m_host, m_config);
    case MessageKind::PickList:
        return std::make_unique<PickListWebService>(m_document, m_host, m_config);
    case MessageKind::PickLineAndQuantity:
        return std::make_unique<PickLineAndQuantityWebService>(m_document, m_host, m_config);
    case MessageKind::StockroomLocation:
        return std::make_unique<StockroomLocationWebService>(m_document, m_host, m_config);
    case MessageKind::CountLine:
        return std::make_unique<CountLineWebService>(m_document, m_host, m_config);
    case MessageKind::StockCount:
        return std::make_unique<StockCountWebService>(m_document, m_host, m_config);
    case MessageKind::StockCorrection:
        return std::make_unique<StockCorrectionWebService>(m_document, m_host, m_config);
    case MessageKind::StockedItems:
        return std::make_unique<StockedItemsWebService>(m_document, m_host, m_config);
    case MessageKind::MoveStock:
        return std::make_unique<MoveStockWebService>(m_document, m_host, m_config);
    }
    return nullptr;
}

bool ServiceMessageRunner::RunServiceMessage(MessageKind kind, CallMode mode,
                                             const std::string& webPath) {
    std::unique_ptr<WebServiceBase> message = CreateMessage(kind);
    // No message means nothing to exchange, which counts as success; the busy cursor is not shown
    // for it.
    if (!message) {
        return true;
    }
    // Lives until the result of Call has been computed, so it covers the exchange and the reading,
    // also when one of them throws.
    const BusyScope busy(m_host);
    return message->Call(webPath, mode) == WebServiceBase::CallResult::Read;
}

UniqueItemVerdict ServiceMessageRunner::CallForItem(const std::string& webPath,
                                                    std::string_view scannedCode) {
    UniqueStockItemWebService message(m_document, m_host, m_config);
    if (message.CallForItem(webPath, CallMode::Normal, scannedCode) == AppConstants::strOK) {
        return UniqueItemVerdict::Accepted;
    }
    // Only asked after a failed call: serviceRefused separates the server's no from an exchange or
    // answer that broke down.
    return message.serviceRefused() ? UniqueItemVerdict::Refused : UniqueItemVerdict::Failed;
}

} // namespace harvo
