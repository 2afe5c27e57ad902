#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

#include "shell/document/dialog_host.h"

class QDialog;
class QWidget;

namespace harvo {

// The dialog host with real windows over the device screen, used on the
// user-interface thread only.
//
// While busy, the busy cursor shows and the main window ignores every input
// event and close request while it goes on painting (see PumpWindowEvents);
// the dialogs that a failing call shows take input as usual.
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
    void Beep() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int RunModal(QDialog& dialog);

    QPointer<QWidget> m_window;
    std::function<void()> m_lowerKeyboard;
    int m_busyDepth = 0;
};

} // namespace harvo
