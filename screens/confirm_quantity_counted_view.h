#pragma once

#include <string>

#include "screens/form_view.h"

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
    static constexpr int kQuantityField = 1197;
    static constexpr int kBackButton = 1198;
    static constexpr int kSaveButton = 1199;
    static constexpr int kCancelButton = 1183;
    // Six digits at most: the server's quantities and a 32-bit value hold them.
    static constexpr int kMaxQuantityLength = 6;

    explicit CConfirmQuantityCountedView(IScreenFrame& frame, QWidget* parent = nullptr);

    bool OnCommand(unsigned command) override;
    bool HandlesCommand(unsigned command) const override;
    void OnKeyboardChanged() override;

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    void LoadLabels();
    void ShowRecord();
    void Back();
    void Save();
    void Cancel();
    void QuantityEdited(const QString& text);
    void SetSaveEnabled(bool enabled);
    bool SaveEnabled() const;
    void ShowError(const char* key);
    void FocusQuantity();

    CScanField* m_quantityField = nullptr;
    std::string m_title;
    std::string m_locationCaption;
    std::string m_location;
    std::string m_productCode;
    std::string m_productDescription;
    std::string m_sizeCaption;
    std::string m_size;
    std::string m_gradeCaption;
    std::string m_grade;
    std::string m_relatedToCaption;
    std::string m_relatedTo;
    std::string m_systemQuantityCaption;
    std::string m_systemQuantity;
    std::string m_quantityCaption;
    std::string m_quantity;
};

} // namespace harvo
