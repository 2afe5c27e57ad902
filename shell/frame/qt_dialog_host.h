#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

#include "shell/document/dialog_host.h"

class QDialog;
class QWidget;

namespace harvo {

// The dialog host with real windows over the device screen. Calls may come
// from a service call running off the user-interface thread; they are carried
// over to it and wait there until the dialog closed.
//
// While busy, the busy cursor shows and the main window ignores every input
// event while it goes on painting; the dialogs that a failing call shows take
// input as usual.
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
    // Runs `work` on the user-interface thread and waits for it.
    void OnUiThread(const std::function<void()>& work);
    int RunModal(QDialog& dialog);

    QPointer<QWidget> m_window;
    std::function<void()> m_lowerKeyboard;
    int m_busyDepth = 0;
};

} // namespace harvo
