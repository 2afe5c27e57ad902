#include "shell/frame/qt_dialog_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include "controls/to_q_string.h"
#include "screens/instruction_dlg.h"
#include "screens/message_box_dlg.h"
#include "screens/message_dlg.h"
#include "screens/password_dlg.h"
#include "screens/question_dlg.h"
#include "shell/frame/input_panel.h"

namespace harvo {

namespace {

bool IsInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

QtDialogHost::QtDialogHost() = default;

QtDialogHost::~QtDialogHost() {
    if (m_busyDepth > 0 || m_deliveryPending) {
        qApp->removeEventFilter(this);
    }
    if (m_busyDepth > 0) {
        QApplication::restoreOverrideCursor();
    }
}

int QtDialogHost::RunModal(QDialog& dialog) {
    // Without a window manager nothing gives the activation back when the
    // dialog closes, and the keyboard would reach no window: the one that had
    // it (the device screen, or the password dialog under its wrong-password
    // box) takes it again.
    QPointer<QWidget> previous = QApplication::activeWindow();
    if (previous == nullptr) {
        previous = m_window;
    }
    // The operator has to read and answer the dialog, busy or not.
    const bool wasBusy = m_busyDepth > 0;
    if (wasBusy) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    const int result = dialog.exec();
    if (wasBusy) {
        QApplication::restoreOverrideCursor();
    }
    if (previous != nullptr && previous->isVisible() && !previous->isActiveWindow()) {
        previous->activateWindow();
    }
    return result;
}

void QtDialogHost::ShowMessageBox(const std::string& text, const std::string& caption,
                                  MessageIcon icon) {
    CMessageBoxDlg box(m_window);
    box.setWindowTitle(ToQString(caption));
    box.SetTexts(text, caption, icon);
    RunModal(box);
}

void QtDialogHost::ShowSelfClosingMessage(const std::string& caption, const std::string& text) {
    CMessageDlg dialog(m_window);
    dialog.SetTexts(caption, text);
    RunModal(dialog);
}

bool QtDialogHost::AskQuestion(const std::string& message, const std::string& title,
                               const std::string& yesText, const std::string& noText) {
    if (m_lowerKeyboard) {
        m_lowerKeyboard();
    }
    CQuestionDlg dialog(m_window);
    dialog.SetTexts(message, title, yesText, noText);
    return RunModal(dialog) == CQuestionDlg::kYes;
}

void QtDialogHost::ShowInstructions(const std::string& message, const std::string& title,
                                    const std::string& buttonText) {
    if (m_lowerKeyboard) {
        m_lowerKeyboard();
    }
    CInstructionDlg dialog(m_window, m_window ? m_window->width() : 240);
    dialog.SetTexts(message, title, buttonText);
    RunModal(dialog);
}

bool QtDialogHost::AskPassword(const PasswordPrompt& prompt) {
    CPasswordDlg dialog(m_window, prompt, [this](const PasswordPrompt& refused) {
        PlayCue(Cue::Refused);
        ShowMessageBox(refused.wrongPasswordText, refused.wrongPasswordCaption, MessageIcon::None);
    });
    // The dialog is modal, so the screen's own keyboard takes no taps while it
    // is open: the dialog brings one of its own, and a device without keys can
    // still enter the password.
    auto* keyboard = new CInputPanel(&dialog);
    dialog.AttachKeyboard(*keyboard, CInputPanel::kPanelHeight);
    return RunModal(dialog) == QDialog::Accepted;
}

void QtDialogHost::BeginBusy() {
    if (m_busyDepth++ == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!m_deliveryPending) {
            qApp->installEventFilter(this);
        }
    }
}

void QtDialogHost::EndBusy() {
    if (m_busyDepth == 0) {
        return;
    }
    if (--m_busyDepth == 0) {
        QApplication::restoreOverrideCursor();
        if (m_heldKeys.empty()) {
            if (!m_deliveryPending) {
                qApp->removeEventFilter(this);
            }
            return;
        }
        // Delivered from the event loop, after the screen the call leads to
        // is shown, never from inside the call that is ending.
        if (!m_deliveryPending) {
            m_deliveryPending = true;
            QMetaObject::invokeMethod(this, &QtDialogHost::DeliverHeldKeys, Qt::QueuedConnection);
        }
    }
}

void QtDialogHost::DeliverHeldKeys() {
    if (m_busyDepth > 0) {
        // Another call began first; its end delivers them.
        m_deliveryPending = false;
        return;
    }
    while (!m_heldKeys.empty() && m_busyDepth == 0) {
        std::unique_ptr<QKeyEvent> key = std::move(m_heldKeys.front());
        m_heldKeys.pop_front();
        QWidget* target = m_window == nullptr ? nullptr : m_window->focusWidget();
        if (target == nullptr) {
            target = m_window;
        }
        if (target == nullptr) {
            continue;
        }
        // A key may start another call, which holds what follows it.
        m_delivering = true;
        QCoreApplication::sendEvent(target, key.get());
        m_delivering = false;
    }
    m_deliveryPending = false;
    if (m_busyDepth == 0) {
        if (m_heldKeys.empty()) {
            qApp->removeEventFilter(this);
        } else {
            m_deliveryPending = true;
            QMetaObject::invokeMethod(this, &QtDialogHost::DeliverHeldKeys, Qt::QueuedConnection);
        }
    }
}

bool QtDialogHost::HoldsKey(const QWidget* top, const QEvent* event) const {
    const QEvent::Type type = event->type();
    if (top != m_window || (type != QEvent::KeyPress && type != QEvent::KeyRelease)) {
        return false;
    }
    return m_busyDepth > 0 || (m_deliveryPending && !m_delivering);
}

void QtDialogHost::PlayCue(Cue cue) {
    if (m_cuePlayer) {
        m_cuePlayer(cue);
    }
}

bool QtDialogHost::eventFilter(QObject* watched, QEvent* event) {
    if (!IsInputEvent(event->type())) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || m_window == nullptr) {
        return false;
    }
    QWidget* top = widget->window();
    if (HoldsKey(top, event)) {
        // Held here, the key reaches no control now (nor the parents it would
        // be passed on to).
        const auto* key = static_cast<const QKeyEvent*>(event);
        m_heldKeys.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(key->clone())));
        return true;
    }
    if (m_busyDepth == 0) {
        return false;
    }
    // The window and its menus ignore input; a dialog shown meanwhile does not.
    if (event->type() == QEvent::Close) {
        return widget == m_window;
    }
    const bool ours =
        top == m_window || (top->windowType() == Qt::Popup && top->parentWidget() != nullptr &&
                            top->parentWidget()->window() == m_window);
    return ours;
}

} // namespace harvo
