#pragma once

#include <deque>
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

#include "shell/document/dialog_host.h"

class QDialog;
class QKeyEvent;
class QWidget;

namespace harvo {

// The dialog host with real windows over the device screen, used on the
// user-interface thread only.
//
// While busy, the busy cursor shows and the main window ignores taps, other
// pointer input and close requests while it goes on painting (see
// PumpWindowEvents); the dialogs that a failing call shows take input as
// usual. Keys that reach the main window meanwhile are held and handed to its
// focused control, in order, once the call is over: a scanner types while the
// handheld works, and a scan must arrive whole rather than lose its first
// characters or its Enter.
class QtDialogHost final : public QObject, public IDialogHost {
    Q_OBJECT

public:
    QtDialogHost();
    ~QtDialogHost() override;

    // The device screen the dialogs stand on and whose input busy blocks.
    void SetWindow(QWidget* window) { m_window = window; }
    // Lowers the on-screen keyboard before a question or the instructions.
    void SetLowerKeyboard(std::function<void()> lower) { m_lowerKeyboard = std::move(lower); }

    bool busy() const { return m_busyDepth > 0; }

    void ShowMessageBox(const std::string& text, const std::string& caption,
                        MessageIcon icon) override;
    void ShowSelfClosingMessage(const std::string& caption, const std::string& text) override;
    bool AskQuestion(const std::string& message, const std::string& title,
                     const std::string& yesText, const std::string& noText) override;
    void ShowInstructions(const std::string& message, const std::string& title,
                          const std::string& buttonText) override;
    bool AskPassword(const PasswordPrompt& prompt) override;
    void BeginBusy() override;
    void EndBusy() override;
    void PlayCue(Cue cue) override;
    // What plays the cues; without one they are silent.
    void SetCuePlayer(std::function<void(Cue)> player) { m_cuePlayer = std::move(player); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int RunModal(QDialog& dialog);
    bool HoldsKey(const QWidget* top, const QEvent* event) const;
    void DeliverHeldKeys();

    QPointer<QWidget> m_window;
    std::function<void()> m_lowerKeyboard;
    std::function<void(Cue)> m_cuePlayer;
    int m_busyDepth = 0;
    std::deque<std::unique_ptr<QKeyEvent>> m_heldKeys;
    // Set from the end of a call until the held keys are delivered, so keys
    // typed in between keep their order.
    bool m_deliveryPending = false;
    bool m_delivering = false;
};

} // namespace harvo
