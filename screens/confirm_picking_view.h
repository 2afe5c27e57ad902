#pragma once

#include <string>

#include "screens/form_view.h"
#include "screens/product_block.h"
#include "screens/screen_operations.h"

class QLineEdit;

namespace harvo {

class CScanField;
struct PickLine;

// The confirm picking screen (screen 4), where one pick line is worked off:
// it shows where to go and what to take, checks the scanned location against
// the line's, takes the picked quantity and checks it against the quantity to
// pick. Only a quantity that passed the check can be confirmed; the frame
// sends the confirmation and the screen then shows the next line of the
// answer. It never sends anything itself.
class ConfirmPickingView final : public CFormView, public IConfirmPicking {
    Q_OBJECT

public:
    static constexpr int kLocationCaption = 1174;
    static constexpr int kLocation = 1175;
    static constexpr int kScanCaption = 1124;
    static constexpr int kScanField = 1151;
    static constexpr int kQuantityToPickCaption = 1133;
    static constexpr int kQuantityToPick = 1135;
    static constexpr int kPickedCaption = 1134;
    static constexpr int kQuantityField = 1170;
    static constexpr int kBackButton = 1166;
    static constexpr int kSaveButton = 1167;
    static constexpr int kCancelButton = 1168;
    static constexpr int kInfoButton = 1169;
    static constexpr int kCountButton = 1176;
    static constexpr int kMoveButton = 1178;
    // Positions of the save and info items in the screen's soft-key set.
    static constexpr int kSaveSoftKey = 1;
    static constexpr int kInfoSoftKey = 3;

    explicit ConfirmPickingView(IScreenFrame& frame, QWidget* parent = nullptr);

    bool OnCommand(unsigned command) override;

    void StorePickedQuantity() override;
    bool IsPickListFinished() override;
    void RefreshPickLine() override;
    void ShowPickLineInstructions() override;
    void CancelPicking() override;

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    static const DialogTemplate& Template();
    QLineEdit* ScanField() const;
    QLineEdit* QuantityField() const;
    void SetSaveEnabled(bool enabled);
    void SetInfoEnabled(bool enabled);
    void SetCountAndMoveEnabled(bool enabled);
    void EnterOnScanField();
    // The location accepted before was changed or emptied: what was entered
    // for it goes.
    void LocationNoLongerAccepted();
    void EnterOnQuantityField();
    void QuantityEdited();
    // Asks whether a quantity below the one to pick is meant; No empties the
    // field for another quantity.
    bool ConfirmShortPick();
    bool LocationMatches() const;
    // The line being worked, read from the document at every use: an answer
    // or the switch may replace it while this screen stands.
    PickLine* CurrentLine() const;

    ProductBlock m_product{ProductBlock::Lines::WithoutRelatedTo};
    CScanField* m_scanField = nullptr;
    CScanField* m_quantityField = nullptr;
    bool m_saveEnabled = false;
    bool m_cleaningQuantity = false;

    std::string m_title;
    std::string m_location;
    std::string m_scanned;
    std::string m_quantityToPick;
    std::string m_picked;
};

} // namespace harvo
