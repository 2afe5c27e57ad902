#pragma once

#include "controls/styled_ctrl.h"

namespace harvo {

// The drop-down list of the screens. Its open list stays inside the device
// screen (the window): never wider than the screen, moved left or up where it
// would run past an edge.
class CStyledCombo final : public CStyledCtrl<QComboBox> {
public:
    using CStyledCtrl<QComboBox>::CStyledCtrl;

    void showPopup() override;
};

} // namespace harvo
