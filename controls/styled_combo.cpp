/*
 * Lets Qt open and place the list, then shrinks and shifts its popup window to fit the main
 * window's rectangle in global coordinates.
 */
#include "controls/styled_combo.h"

#include <algorithm>

#include <QAbstractItemView>

namespace harvo {

void CStyledCombo::showPopup() {
    CStyledCtrl<QComboBox>::showPopup();
    QWidget* popup = view()->window();
    if (popup == nullptr || popup == window()) {
        return;
    }
    const QRect screen(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    QRect place = popup->geometry();
    place.setWidth(std::min(place.width(), screen.width()));
    place.setHeight(std::min(place.height(), screen.height()));
    // std::clamp needs its bounds in order, which the size caps above ensure; right() is left +
    // width - 1, hence the + 1.
    place.moveLeft(std::clamp(place.left(), screen.left(), screen.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), screen.top(), screen.bottom() + 1 - place.height()));
    popup->setGeometry(place);
}

} // namespace harvo
