#pragma once

#include <string>

#include "screens/form_view.h"
#include "screens/product_block.h"

namespace harvo {

class CScanField;

// The last step of a move (screen 9): the item being moved with the quantity
// and the number of unique items collected so far, and the target location.
// The scanned target is checked by the service before OK can be pressed; the
// move itself is the frame's, on OK. The screen never moves stock itself and
// never lets OK through before a target has been accepted.
class CSelectNewLocationForm final : public CFormView {
    Q_OBJECT

public:
    static constexpr int kNonUniqueCaption = 1213;
    static constexpr int kNonUniqueQuantity = 1214;
    static constexpr int kUniqueCaption = 1183;
    static constexpr int kUniqueQuantity = 1191;
    static constexpr int kScanCaption = 1180;
    static constexpr int kScanField = 1151;
    static constexpr int kBackButton = 1215;
    static constexpr int kOkButton = 1001;
    static constexpr int kCancelButton = 1004;

    explicit CSelectNewLocationForm(IScreenFrame& frame, QWidget* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    static const DialogTemplate& Template();
    void ShowItem();
    void CheckTargetLocation();
    void EnableOk(bool enabled);
    // OK: the move to the accepted target, and nothing before one is.
    void Move();
    void ClearScan();

    ProductBlock m_product{ProductBlock::Lines::WithRelatedTo};
    CScanField* m_scanField = nullptr;
    std::string m_nonUniqueQuantity;
    std::string m_uniqueQuantity;
    std::string m_scanned;
};

} // namespace harvo
