#pragma once

#include <string>

namespace harvo {

class CFormView;

enum class DataDirection { ToControls, FromControls };

// Moves a screen's bound values between its members and its controls in the
// direction given; a screen lists its bindings once in DoDataExchange.
// Bindings to ids the template lacks are skipped.
class CDataExchange final {
public:
    CDataExchange(CFormView& view, DataDirection direction)
        : m_view(view), m_direction(direction) {}

    DataDirection direction() const { return m_direction; }
    bool saving() const { return m_direction == DataDirection::FromControls; }

    // Labels, edit fields, buttons and the selected text of a drop-down list.
    void Text(int id, std::string& value);
    void Check(int id, bool& value);
    // The selected row of a drop-down list or report list; -1 for none.
    void Index(int id, int& value);

private:
    CFormView& m_view;
    DataDirection m_direction;
};

} // namespace harvo
