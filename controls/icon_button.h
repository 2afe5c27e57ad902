#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "shell/document/soft_key_button.h"

namespace harvo {

// A bottom-bar command button that shows one of three icons instead of a text.
// It reports exactly one clicked() per press completed over the button, and a
// quick second tap counts as a press of its own, never as a double click.
class CIconButton final : public QAbstractButton, public ISoftKeyButton {
    Q_OBJECT

public:
    enum class State { Normal = 1, Pressed = 3 };

    explicit CIconButton(QWidget* parent = nullptr);

    // Icons by resource number; the current icon becomes the normal one.
    void LoadIcons(int normalId, int pressedId, int disabledId);

    // Swaps in the grey icon when disabled. Plain setEnabled() keeps the current
    // icon, so a button disabled that way still shows its normal picture.
    void EnableButton(bool enabled);
    void SetButtonEnabled(bool enabled) override { EnableButton(enabled); }

    void ResetState();

    State state() const { return m_state; }
    const QPixmap& currentIcon() const { return m_currentIcon; }

    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SetState(State state);

    State m_state = State::Normal;
    QPixmap m_currentIcon;
    QPixmap m_pressedIcon;
    QPixmap m_normalIcon;
    QPixmap m_disabledIcon;
    bool m_selected = false;
    bool m_firstMove = true;
};

} // namespace harvo
