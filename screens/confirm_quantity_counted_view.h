#pragma once

#include <string>

#include "screens/form_view.h"
#include "screens/product_block.h"

namespace harvo {

class CScanField;

// The confirm counted quantity screen (screen 7). In a stock count it shows
// the line the server handed out and takes the counted quantity; in a move it
// shows the chosen stocked item and takes the quantity of non-unique pieces to
// move. Either way the quantity goes to the shared enteredQuantity, and only
// after the operator confirmed it twice: a first Enter checks it and enables
// save, a second one (or save) hands it on. Any change of the quantity asks for
// the check again, and every way to save makes the same checks.
class CConfirmQuantityCountedView final : public CFormView {
    Q_OBJECT

public:
    static constexpr int kLocationCaption = 1176;
    static constexpr int kLocation = 1175;
    static constexpr int kSystemQuantityCaption = 1194;
    static constexpr int kSystemQuantity = 1195;
    static constexpr int kQuantityCaption = 1196;
    static constexpr int kQuantityField = 1197;
    static constexpr int kBackButton = 1198;
    static constexpr int kSaveButton = 1199;
    static constexpr int kCancelButton = 1183;
    // Position of "miSave" in the screen's soft-key set.
    static constexpr int kSaveSoftKey = 1;
    // Six digits at most: the server's quantities and a 32-bit value hold them.
    static constexpr int kMaxQuantityLength = 6;

    explicit CConfirmQuantityCountedView(IScreenFrame& frame, QWidget* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    static const DialogTemplate& Template();
    void ShowCaptions();
    void ShowRecord();
    void Back();
    void Save();
    void Cancel();
    void QuantityEdited(const QString& text);
    void SetSaveEnabled(bool enabled);
    bool SaveEnabled() const;
    void ShowError(const char* key);
    void FocusQuantity();

    ProductBlock m_product{ProductBlock::Lines::WithRelatedTo};
    CScanField* m_quantityField = nullptr;
    std::string m_location;
    std::string m_systemQuantity;
    std::string m_quantity;
};

} // namespace harvo
