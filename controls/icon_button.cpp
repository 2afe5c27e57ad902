#include "controls/icon_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/icon_library.h"

namespace harvo {

namespace {

const QColor kFocusMarkColour(0, 0, 160);
// A caption over the icon, in every state.
const QColor kTextColour(255, 255, 255);

} // namespace

CIconButton::CIconButton(QWidget* parent) : QAbstractButton(parent) {
    // A tap leaves the focus in the field the operator scans into; Tab still
    // reaches the button.
    setFocusPolicy(Qt::TabFocus);
    resize(38, 38);
}

void CIconButton::LoadIcons(int normalId, int pressedId, int disabledId) {
    const qreal ratio = devicePixelRatioF();
    m_normalIcon = IconLibrary::Icon(normalId, ratio);
    m_pressedIcon = IconLibrary::Icon(pressedId, ratio);
    m_disabledIcon = IconLibrary::Icon(disabledId, ratio);
    m_currentIcon = m_normalIcon;
    update();
}

void CIconButton::EnableButton(bool enabled) {
    m_currentIcon = enabled ? m_normalIcon : m_disabledIcon;
    setEnabled(enabled);
    update();
}

void CIconButton::ResetState() {
    SetState(State::Normal);
}

void CIconButton::SetState(State state) {
    m_state = state;
    update();
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_selected = isDown();
    const bool focused = hasFocus();
    bool drawText = true;
    if (m_state == State::Normal || !focused) {
        painter.drawPixmap(0, 0, m_currentIcon);
    } else if (m_selected) {
        // The stylus is down on the button: the pressed icon sinks by one pixel
        // into a frame lit from the top left.
        painter.drawPixmap(1, 1, m_pressedIcon);
        const QRect r = rect();
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        drawText = false;
    } else {
        painter.drawPixmap(0, 0, m_pressedIcon);
    }
    if (drawText && !text().isEmpty()) {
        painter.setPen(kTextColour);
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    if (focused && !m_selected) {
        // Enter and a scanner's Enter act on the focused button: the operator
        // must see which one that is. Inside the pressed frame's lines.
        painter.setPen(QPen(kFocusMarkColour, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void CIconButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        SetState(State::Pressed);
    }
    QAbstractButton::mousePressEvent(event);
}

void CIconButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        SetState(State::Normal);
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CIconButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second tap of a quick pair is a press of its own, so the release
    // that follows reports a second click.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(), Qt::NoModifier,
                      event->pointingDevice());
    mousePressEvent(&press);
}

void CIconButton::mouseMoveEvent(QMouseEvent* event) {
    if (m_firstMove) {
        m_firstMove = false;
        SetState(State::Normal);
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CIconButton::focusOutEvent(QFocusEvent* event) {
    SetState(State::Normal);
    QAbstractButton::focusOutEvent(event);
}

} // namespace harvo
