/*
 * Builds a bar of three text buttons with drop-down menus and a checkable keyboard button, and
 * paints its background. The constructor leaves the menus empty and connects no signals, so
 * filling them and reacting to them is up to the users of the bar. It also installs the bar as
 * event filter on each menu, which lets the bar move a menu at the moment it is shown.
 */
#include "shell/frame/menu_bar.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "controls/icon_library.h"

namespace harvo {

CMenuBar::CMenuBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menuBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);

    QPalette barPalette = palette();
    barPalette.setColor(QPalette::ButtonText, Qt::white);
    barPalette.setColor(QPalette::WindowText, Qt::white);
    barPalette.setColor(QPalette::Button, QColor(28, 56, 112));

    const char* names[] = {"appMenuButton", "actionMenuButton", "helpMenuButton"};
    const char* menuNames[] = {"appMenu", "actionMenu", "helpMenu"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(this);
        // The button as parent owns the menu, and eventFilter relies on it to get from a menu back
        // to its button.
        auto* menu = new QMenu(button);
        button->setObjectName(QLatin1String(names[i]));
        menu->setObjectName(QLatin1String(menuNames[i]));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        button->setPalette(barPalette);
        // Without focus on the buttons, a tap on the bar leaves the keyboard focus in the field
        // being edited.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        menu->installEventFilter(this);
        m_buttons[static_cast<std::size_t>(i)] = button;
        m_menus[static_cast<std::size_t>(i)] = menu;
    }
    m_keyboardButton = new QToolButton(this);
    m_keyboardButton->setObjectName(QStringLiteral("keyboardButton"));
    m_keyboardButton->setCheckable(true);
    m_keyboardButton->setAutoRaise(true);
    m_keyboardButton->setFocusPolicy(Qt::NoFocus);
    m_keyboardButton->setIcon(QIcon(IconLibrary::RenderSvg(QStringLiteral(":/icons/keyboard.svg"),
                                                           QSize(30, 20), devicePixelRatioF())));
    m_keyboardButton->setIconSize(QSize(30, 20));

    layout->addWidget(m_buttons[0]);
    layout->addWidget(m_buttons[1]);
    // Two equal stretches centre the keyboard button in the gap between the second and third menu
    // buttons.
    layout->addStretch(1);
    layout->addWidget(m_keyboardButton);
    layout->addStretch(1);
    layout->addWidget(m_buttons[2]);
}

bool CMenuBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) {
        return QWidget::eventFilter(watched, event);
    }
    auto* menu = qobject_cast<QMenu*>(watched);
    auto* button = menu != nullptr ? qobject_cast<QToolButton*>(menu->parentWidget()) : nullptr;
    if (button == nullptr) {
        return false;
    }
    // The device screen is the window; the menu stands on the bar's upper
    // edge, as far right as its button allows without leaving the screen.
    const QRect screen(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    const QSize size = menu->sizeHint();
    const QPoint top = mapToGlobal(QPoint(0, 0));
    // On a screen 240 wide at left 0, a menu 100 wide under a button at 200 moves to 140. The
    // inner max keeps the upper bound from falling below the lower, which std::clamp requires, so
    // a menu too wide starts at the left edge.
    const int x = std::clamp(button->mapToGlobal(QPoint(0, 0)).x(), screen.left(),
                             std::max(screen.left(), screen.right() + 1 - size.width()));
    const int y = std::max(screen.top(), top.y() - size.height());
    menu->move(x, y);
    // False lets the menu still handle its own show event.
    return false;
}

void CMenuBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(58, 96, 168));
    gradient.setColorAt(1.0, QColor(18, 40, 88));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(120, 150, 210));
    painter.drawLine(0, 0, width(), 0);
}

} // namespace harvo
