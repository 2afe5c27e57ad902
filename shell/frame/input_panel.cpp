/*
 * Lays a fixed table of key rows out over the panel, paints the keys and turns a tap into key
 * events. Each layout rebuilds the key list from the table, and painting, hit testing and typing
 * all read that list, so the key drawn is the key hit. A press only marks a key; the release on
 * the same key types it. Shift is a state of the panel itself and lasts until the next typed key.
 */
#include "shell/frame/input_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/style_presets.h"

namespace harvo {

namespace {

struct KeySpec {
    const char* label;
    int code;
    double units;
};

// Type handles this code itself, so it is not sent as a key event.
constexpr int kShift = -1;

// Twelve units a row; letter and digit keys take one unit.
const std::vector<std::vector<KeySpec>>& KeyRows() {
    static const std::vector<std::vector<KeySpec>> rows{
        {{"1", Qt::Key_1, 1},
         {"2", Qt::Key_2, 1},
         {"3", Qt::Key_3, 1},
         {"4", Qt::Key_4, 1},
         {"5", Qt::Key_5, 1},
         {"6", Qt::Key_6, 1},
         {"7", Qt::Key_7, 1},
         {"8", Qt::Key_8, 1},
         {"9", Qt::Key_9, 1},
         {"0", Qt::Key_0, 1},
         {"\u2190", Qt::Key_Backspace, 2}},
        {{"q", Qt::Key_Q, 1},
         {"w", Qt::Key_W, 1},
         {"e", Qt::Key_E, 1},
         {"r", Qt::Key_R, 1},
         {"t", Qt::Key_T, 1},
         {"y", Qt::Key_Y, 1},
         {"u", Qt::Key_U, 1},
         {"i", Qt::Key_I, 1},
         {"o", Qt::Key_O, 1},
         {"p", Qt::Key_P, 1},
         {"-", Qt::Key_Minus, 1},
         {"/", Qt::Key_Slash, 1}},
        {{"\u21e7", kShift, 1.5},
         {"a", Qt::Key_A, 1},
         {"s", Qt::Key_S, 1},
         {"d", Qt::Key_D, 1},
         {"f", Qt::Key_F, 1},
         {"g", Qt::Key_G, 1},
         {"h", Qt::Key_H, 1},
         {"j", Qt::Key_J, 1},
         {"k", Qt::Key_K, 1},
         {"l", Qt::Key_L, 1},
         {"\u21b5", Qt::Key_Return, 1.5}},
        {{"z", Qt::Key_Z, 1},
         {"x", Qt::Key_X, 1},
         {"c", Qt::Key_C, 1},
         {"v", Qt::Key_V, 1},
         {"b", Qt::Key_B, 1},
         {"n", Qt::Key_N, 1},
         {"m", Qt::Key_M, 1},
         {",", Qt::Key_Comma, 1},
         {".", Qt::Key_Period, 1},
         {"space", Qt::Key_Space, 3}},
    };
    return rows;
}

// The arrow glyphs and the word "space" are only for show, so those keys get a character of their
// own instead of their label.
QString TextOf(int code, const QString& label) {
    switch (code) {
    case Qt::Key_Return:
        return QStringLiteral("\r");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Space:
        return QStringLiteral(" ");
    case kShift:
        return {};
    default:
        return label;
    }
}

} // namespace

CInputPanel::CInputPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inputPanel"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(240, kPanelHeight);
    hide();
    // Qt holds back the resize event of a hidden widget until it is shown, so the first layout is
    // made here.
    LayoutKeys();
}

void CInputPanel::SetShown(bool shown) {
    if (shown == isVisible()) {
        return;
    }
    setVisible(shown);
    if (shown) {
        raise();
    }
    emit shownChanged(shown);
}

void CInputPanel::resizeEvent(QResizeEvent*) {
    LayoutKeys();
}

// Keys keep the order of the table, so an index in m_pressedKey still names the same key after a
// resize. At 240 by 80, a unit and a row are 20 pixels each: shift spans 0 to 30 and "a" starts at
// 30.
void CInputPanel::LayoutKeys() {
    m_keys.clear();
    const auto& rows = KeyRows();
    const double unit = width() / 12.0;
    const double rowHeight = height() / static_cast<double>(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        double x = 0;
        for (const KeySpec& spec : rows[row]) {
            Key key;
            key.rect = QRectF(x, row * rowHeight, spec.units * unit, rowHeight);
            key.code = spec.code;
            key.label = QString::fromUtf8(spec.label);
            key.text = TextOf(spec.code, key.label);
            m_keys.push_back(key);
            x += spec.units * unit;
        }
    }
}

QPoint CInputPanel::KeyCentre(const QString& label) const {
    for (const Key& key : m_keys) {
        if (key.label == label) {
            return key.rect.center().toPoint();
        }
    }
    return {-1, -1};
}

// A point on a shared edge lies in both keys, and the first in table order wins: at width 240, x =
// 20 in the top row gives "1", not "2".
int CInputPanel::KeyAt(const QPointF& point) const {
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].rect.contains(point)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CInputPanel::mousePressEvent(QMouseEvent* event) {
    m_pressedKey = KeyAt(event->position());
    update();
}

void CInputPanel::mouseReleaseEvent(QMouseEvent* event) {
    const int key = KeyAt(event->position());
    const int pressed = m_pressedKey;
    m_pressedKey = -1;
    update();
    // Sliding off a key before letting go types nothing. A press and release both outside the keys
    // give -1 twice, so equality alone would index the list with -1.
    if (key >= 0 && key == pressed) {
        Type(m_keys[static_cast<std::size_t>(key)]);
    }
}

void CInputPanel::Type(const Key& key) {
    if (key.code == kShift) {
        m_shift = !m_shift;
        update();
        return;
    }
    QWidget* target = window()->focusWidget();
    // With no focused widget the window itself gets the key, which the frame's event filter
    // accepts in that case.
    if (target == nullptr) {
        target = window();
    }
    QString text = key.text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (m_shift && key.code >= Qt::Key_A && key.code <= Qt::Key_Z) {
        text = text.toUpper();
        modifiers = Qt::ShiftModifier;
    }
    QKeyEvent press(QEvent::KeyPress, key.code, modifiers, text);
    // sendEvent returns only once the press is handled, so a screen switch it starts has run
    // before the release goes to the same target.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key.code, modifiers, text);
    QApplication::sendEvent(target, &release);
    // Shift is used up by any key, not just a letter: shift, 1, a types "1a".
    if (m_shift) {
        m_shift = false;
        update();
    }
}

void CInputPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(60, 66, 80));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(MakeArialFont(14, FontWeight::Bold, FontQuality::ClearType));
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const Key& key = m_keys[i];
        const bool down = static_cast<int>(i) == m_pressedKey || (key.code == kShift && m_shift);
        const QRectF face = key.rect.adjusted(1, 1, -1, -1);
        painter.setPen(QColor(30, 32, 40));
        painter.setBrush(down ? QColor(120, 160, 230) : QColor(226, 230, 238));
        painter.drawRoundedRect(face, 3, 3);
        painter.setPen(QColor(20, 20, 30));
        QString label = key.label;
        if (m_shift && key.code >= Qt::Key_A && key.code <= Qt::Key_Z) {
            label = label.toUpper();
        }
        painter.drawText(face, Qt::AlignCenter, label);
    }
}

} // namespace harvo
