#pragma once

#include <cstdint>
#include <string>

#include "screens/form_view.h"
#include "screens/product_block.h"

namespace harvo {

class CScanField;
enum class UniqueItemVerdict;

// The scan unique items screen (screen 5), where unique items are scanned one
// by one and each code is judged by the server. In a stock count whose counted
// quantity differed from the expected one, it verifies the items at the
// location: a refused item may be taken off the counted quantity, and at the
// end the stock is corrected to the accepted items. In a move it collects the
// items to move. A code already accepted is never sent twice.
class CScanUniqueItemsForm final : public CFormView {
    Q_OBJECT

public:
    static constexpr int kLocationCaption = 1176;
    static constexpr int kLocation = 1175;
    static constexpr int kDifferenceCaption = 1178;
    static constexpr int kDifference = 1189;
    static constexpr int kIdCaption = 1180;
    static constexpr int kIdField = 1151;
    static constexpr int kBackButton = 1181;
    static constexpr int kOkButton = 1182;
    static constexpr int kScannedCaption = 1179;
    static constexpr int kScannedCount = 1190;

    explicit CScanUniqueItemsForm(IScreenFrame& frame, QWidget* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    static const DialogTemplate& Template();
    void ShowRecord();
    void ShowScannedCount();
    void ShowDifference();
    void IdEdited(const QString& text);
    void CheckScannedCode();
    bool AlreadyAccepted() const;
    void AskToReduceCount();
    void AllScanned();
    void Back();
    void DiscardAcceptedItems();
    UniqueItemVerdict LookUpScannedCode();
    // True when the lowered count reached the server.
    bool SendStockCountAgain();
    void FocusIdField();
    bool Ask(const char* messageKey);

    ProductBlock m_product{ProductBlock::Lines::WithRelatedTo};
    CScanField* m_scanField = nullptr;
    std::string m_location;
    std::string m_difference;
    std::string m_scanned;
    std::string m_scannedCount;

    std::int32_t m_expectedQuantity = 0;
    // The counted quantity the server holds for the line: the one sent
    // before this screen, then each lowered one that reached it.
    std::int32_t m_quantitySent = -1;
};

} // namespace harvo
