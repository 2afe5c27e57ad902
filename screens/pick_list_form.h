#pragma once

#include <cstdint>
#include <string>

#include "screens/form_view.h"

namespace harvo {

// The pick list overview (screen 3): the number of the pick list the server
// handed out and how many locations and products are to do, done and in
// total. It only shows the last pick list answer; Start and Back go to the
// frame.
class CPickListForm final : public CFormView {
    Q_OBJECT

public:
    static constexpr int kBackButton = 1152;
    static constexpr int kStartButton = 1153;

    explicit CPickListForm(IScreenFrame& frame, QWidget* parent = nullptr);

    bool OnCommand(unsigned command) override;
    bool HandlesCommand(unsigned command) const override;
    void OnKeyboardChanged() override;

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool OnEnterKey(int focusedId) override;
    bool OnArrowKey(int key, int focusedId) override;

private:
    std::string m_title;
    std::string m_numberCaption;
    std::string m_locationsCaption;
    std::string m_productsCaption;
    std::string m_toDoCaption;
    std::string m_doneCaption;
    std::string m_totalCaption;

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
