#pragma once

#include <vector>

#include "screens/form_view.h"
#include "screens/screen_operations.h"

class QComboBox;

namespace harvo {

struct StockRoomArea;

// The stockroom and area selection (screen 2): the operator chooses where to
// work and which job to start, picking, stock count or move stock. The lists
// come from the last settings answer; the choice goes to the shared document,
// so the next visit shows it again and the messages send it. The screen never
// talks to the server itself.
class CStockAreaView final : public CFormView, public IStockAreaSelection {
    Q_OBJECT

public:
    static constexpr int kStockroomLabel = 1095;
    static constexpr int kStockroomList = 1094;
    static constexpr int kAreaLabel = 1098;
    static constexpr int kAreaList = 1099;
    static constexpr int kStartPickingButton = 1163;
    static constexpr int kStockCountButton = 1191;
    static constexpr int kMoveStockButton = 1192;
    static constexpr int kBackButton = 1097;

    explicit CStockAreaView(IScreenFrame& frame, QWidget* parent = nullptr);

    bool PreTranslateKey(QKeyEvent& event) override;

    void StoreStockAreaSelection() override;

protected:
    // The operator chooses the stockroom first.
    int InputFieldId() const override { return kStockroomList; }
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    static const DialogTemplate& Template();
    QComboBox* StockroomList() const;
    QComboBox* AreaList() const;
    void FillStockroomList();
    void FillAreaList();
    void StartPickingIfEnabled();

    // The areas shown in the area list, in its order; they stay owned by the
    // settings record.
    std::vector<const StockRoomArea*> m_shownAreas;
};

} // namespace harvo
