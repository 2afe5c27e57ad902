#pragma once

#include <string>

#include "screens/form_view.h"

class QTreeWidget;

namespace harvo {

// The product selection of a move (screen 8): the stock at the scanned
// location, one row per stock reservation, from which the operator chooses
// what to move. The chosen row lives in the document (selectedItemIndex,
// selectedMoveItem and the reservation id), so coming back shows it chosen
// again. The screen only chooses; the frame decides from the item's
// quantities whether a quantity is asked or unique items are scanned.
class CSelectProductSizeGrade final : public CFormView {
    Q_OBJECT

public:
    static constexpr int kList = 1211;
    static constexpr int kProductCode = 1171;
    static constexpr int kRelatedToCaption = 1177;
    static constexpr int kRelatedTo = 1212;
    static constexpr int kBackButton = 1202;
    static constexpr int kStartButton = 1203;

    explicit CSelectProductSizeGrade(IScreenFrame& frame, QWidget* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnArrowKey(int key, int focusedId) override;
    // The screen keeps its place when the keyboard comes or goes.
    void OnKeyboardChanged() override {}

private:
    static const DialogTemplate& Template();
    QTreeWidget* List() const;
    void CreateColumns();
    void FitColumns();
    void FillRows();
    void ShowChosenRow();
    void OnCurrentRowChanged(int row);

    std::string m_productCode;
    std::string m_relatedTo;
    // Set while the rows are being inserted: the list's notifications then
    // say nothing about the operator's choice.
    bool m_filling = false;
};

} // namespace harvo
