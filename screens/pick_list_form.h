#pragma once

#include <cstdint>

#include "screens/form_view.h"

namespace harvo {

// The pick list overview (screen 3): the number of the pick list the server
// handed out and how many locations and products are to do, done and in
// total. It only shows the last pick list answer; Start and Back go to the
// frame.
class CPickListForm final : public CFormView {
    Q_OBJECT

public:
    static constexpr int kNumberCaption = 1123;
    static constexpr int kListNumber = 1150;
    static constexpr int kLocationsCaption = 1127;
    static constexpr int kProductsCaption = 1128;
    static constexpr int kToDoCaption = 1129;
    static constexpr int kLocationsToDo = 1132;
    static constexpr int kProductsToDo = 1133;
    static constexpr int kDoneCaption = 1130;
    static constexpr int kLocationsDone = 1134;
    static constexpr int kProductsDone = 1135;
    static constexpr int kTotalCaption = 1131;
    static constexpr int kLocationsTotal = 1136;
    static constexpr int kProductsTotal = 1137;
    static constexpr int kBackButton = 1152;
    static constexpr int kStartButton = 1153;

    explicit CPickListForm(IScreenFrame& frame, QWidget* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    static const DialogTemplate& Template();
    std::int64_t m_pickListNumber = 0;
    // Done is total minus to do; kept wide so no answer can overflow it.
    std::int64_t m_locationsToDo = 0;
    std::int64_t m_productsToDo = 0;
    std::int64_t m_locationsDone = 0;
    std::int64_t m_productsDone = 0;
    std::int64_t m_locationsTotal = 0;
    std::int64_t m_productsTotal = 0;
};

} // namespace harvo
