#pragma once

#include <string>

#include "screens/form_view.h"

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
    static constexpr int kScanField = 1151;
    static constexpr int kBackButton = 1215;
    static constexpr int kOkButton = 1001;
    static constexpr int kCancelButton = 1004;

    explicit CSelectNewLocationForm(IScreenFrame& frame, QWidget* parent = nullptr);

    bool OnCommand(unsigned command) override;
    bool HandlesCommand(unsigned command) const override;
    void OnKeyboardChanged() override;

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    void ShowItem();
    void CheckTargetLocation();
    void EnableOk(bool enabled);

    CScanField* m_scanField = nullptr;
    std::string m_title;
    std::string m_sizeCaption;
    std::string m_gradeCaption;
    std::string m_relatedToCaption;
    std::string m_nonUniqueCaption;
    std::string m_uniqueCaption;
    std::string m_scanLocationCaption;
    std::string m_productCode;
    std::string m_productDescription;
    std::string m_size;
    std::string m_grade;
    std::string m_relatedTo;
    std::string m_nonUniqueQuantity;
    std::string m_uniqueQuantity;
    std::string m_scanned;
};

} // namespace harvo
