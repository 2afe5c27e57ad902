#pragma once

#include "controls/styled_ctrl.h"

class QPaintEvent;

namespace harvo {

// The property a label carries when it draws a text too wide for it cut at
// a character with an ellipsis ("…") rather than cut off.
inline constexpr char kElidesText[] = "elidesText";

// The title strip of a screen or dialog: one line, whose text a customer's
// long name may make wider than the strip. Such a text ends in an ellipsis
// where the room ends, so the operator sees that more follows; text() keeps
// the whole text.
class CTitleLabel final : public CStyledStatic {
public:
    explicit CTitleLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace harvo
