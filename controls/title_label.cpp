/*
 * Leaves a title that fits to the base label and draws a wider one itself, shortened anew at each
 * paint, so a resize moves the cut.
 */
#include "controls/title_label.h"

#include <QPaintEvent>
#include <QPainter>

namespace harvo {

CTitleLabel::CTitleLabel(QWidget* parent) : CStyledStatic(parent) {
    setProperty(kElidesText, true);
}

void CTitleLabel::paintEvent(QPaintEvent* event) {
    const QRect room =
        contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text()) <= room.width()) {
        CStyledStatic::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // Takes the colour from the palette that the styled base fills, so both ways of drawing match.
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(room, static_cast<int>(alignment()),
                     metrics.elidedText(text(), Qt::ElideRight, room.width()));
}

} // namespace harvo
