#pragma once

#include <array>

#include <QWidget>

class QMenu;
class QToolButton;

namespace harvo {

// The handheld's menu bar along the bottom of the screen: three drop-down
// buttons (App, Actions, Help) and, between them and the edge, the button that
// raises and lowers the on-screen keyboard.
class CMenuBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAppButton = 0;
    static constexpr int kActionButton = 1;
    static constexpr int kHelpButton = 2;

    explicit CMenuBar(QWidget* parent = nullptr);

    QToolButton* Button(int index) const { return m_buttons.at(static_cast<std::size_t>(index)); }
    QMenu* Menu(int index) const { return m_menus.at(static_cast<std::size_t>(index)); }
    QToolButton* KeyboardButton() const { return m_keyboardButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Opens every menu upwards from its button and inside the device screen,
    // however large the display behind it is.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QToolButton*, 3> m_buttons{};
    std::array<QMenu*, 3> m_menus{};
    QToolButton* m_keyboardButton = nullptr;
};

} // namespace harvo
