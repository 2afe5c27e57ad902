#include "shell/frame/qt_dialog_host.h"

#include <algorithm>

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

bool IsEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

bool IsText(const QKeyEvent& key) {
    return !key.text().isEmpty() && key.text().at(0).isPrint();
}

} // namespace

QtDialogHost::QtDialogHost() = default;

QtDialogHost::~QtDialogHost() {
    if (m_filtering) {
        qApp->removeEventFilter(this);
    }
    if (m_busyDepth > 0) {
        QApplication::restoreOverrideCursor();
    }
}

void QtDialogHost::SetWindow(QWidget* window) {
    if (!m_filtering && window != nullptr) {
        // Installed after the frame's own filter, so it is asked first: a key
        // this host drops reaches no navigation either.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    m_window = window;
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
    m_modals.push_back(OpenModal{&dialog, EventClock::Now()});
    ++m_generation;
    const int result = dialog.exec();
    m_modals.pop_back();
    ++m_generation;
    // What was typed while the dialog was open was meant for it: neither the
    // window nor a dialog below it takes it.
    const std::int64_t closed = EventClock::Now();
    m_windowTakesKeysFrom = std::max(m_windowTakesKeysFrom, closed);
    if (!m_modals.empty()) {
        m_modals.back().takesKeysFrom = closed;
    }
    if (wasBusy) {
        QApplication::restoreOverrideCursor();
    }
    if (previous != nullptr && previous->isVisible() && !previous->isActiveWindow()) {
        previous->activateWindow();
    }
    if (m_modals.empty() && m_afterModal) {
        m_afterModal();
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
                               const std::string& yesText, const std::string& noText,
                               QuestionDefault onEnter) {
    if (m_lowerKeyboard) {
        m_lowerKeyboard();
    }
    CQuestionDlg dialog(m_window);
    dialog.SetTexts(message, title, yesText, noText);
    dialog.SetDefault(onEnter);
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
        ++m_generation;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!m_busyShown && m_busySign) {
            m_busyShown = true;
            m_busySign(true);
        }
    }
}

void QtDialogHost::EndBusy() {
    if (m_busyDepth == 0) {
        return;
    }
    if (--m_busyDepth == 0) {
        ++m_generation;
        QApplication::restoreOverrideCursor();
        m_windowTakesKeysFrom = std::max(m_windowTakesKeysFrom, EventClock::Now());
        // The sign goes once the program is back in its event loop: the calls
        // of one step follow each other under one sign.
        QMetaObject::invokeMethod(this, &QtDialogHost::HideBusySign, Qt::QueuedConnection);
    }
}

void QtDialogHost::HideBusySign() {
    if (m_busyDepth > 0) {
        return;
    }
    ShowPendingNote();
    if (!m_busyShown) {
        return;
    }
    m_busyShown = false;
    if (m_busySign) {
        m_busySign(false);
    }
}

void QtDialogHost::ShowPendingNote() {
    if (m_busyDepth > 0 || !m_notePending) {
        return;
    }
    m_notePending = false;
    if (m_scanNotTaken) {
        m_scanNotTaken();
    }
}

void QtDialogHost::PlayCue(Cue cue) {
    if (m_cuePlayer) {
        m_cuePlayer(cue);
    }
}

bool QtDialogHost::OfWindow(const QWidget* top) const {
    return top == m_window || (top->windowType() == Qt::Popup && top->parentWidget() != nullptr &&
                               top->parentWidget()->window() == m_window);
}

bool QtDialogHost::DropsKey(const QWidget* top, const QKeyEvent& key) {
    const QEvent::Type type = key.type();
    const bool unchanged =
        m_lastGeneration == m_generation && key.key() == m_lastKey && key.timestamp() == m_lastTime;
    // The same event on its way to a parent widget, or the press that follows
    // its shortcut override, keeps the decision.
    if (unchanged && ((&key == m_lastEvent && type == m_lastType) ||
                      (type == QEvent::KeyPress && m_lastType == QEvent::ShortcutOverride))) {
        m_lastEvent = &key;
        m_lastType = type;
        return m_lastDropped;
    }
    m_lastEvent = &key;
    m_lastType = type;
    m_lastKey = key.key();
    m_lastTime = key.timestamp();
    m_lastGeneration = m_generation;
    if (type == QEvent::KeyRelease) {
        m_lastDropped = m_droppedKeys.erase(key.key()) > 0 || (m_busyDepth > 0 && OfWindow(top));
    } else {
        m_lastDropped = DecideKey(top, key);
    }
    return m_lastDropped;
}

bool QtDialogHost::DecideKey(const QWidget* top, const QKeyEvent& key) {
    const std::int64_t pressed = m_clock.PressedAt(key.timestamp());
    const auto timestamp = static_cast<std::uint64_t>(key.timestamp());
    // Keys the toolkit discards on their way to a window a dialog blocks never
    // come here, so a burst is followed over every key that does.
    if (!m_keys.Continues(timestamp)) {
        m_burstBegan = pressed;
        m_burstDropped = false;
    }
    m_keys.Note(timestamp, IsText(key), IsEnter(key));
    std::int64_t takesKeysFrom = 0;
    bool drop = false;
    if (OfWindow(top)) {
        drop = m_busyDepth > 0;
        takesKeysFrom = m_windowTakesKeysFrom;
    } else {
        const auto modal =
            std::find_if(m_modals.begin(), m_modals.end(),
                         [top](const OpenModal& open) { return open.dialog == top; });
        takesKeysFrom = modal != m_modals.end() ? modal->takesKeysFrom : 0;
    }
    // A key pressed before, or a later key of a scan begun before or partly
    // dropped already. A posted key has no time of its own and comes now.
    const bool timed = key.timestamp() != 0;
    drop = drop || m_burstDropped ||
           (timed && (pressed < takesKeysFrom || m_burstBegan < takesKeysFrom));
    if (!drop) {
        return false;
    }
    m_burstDropped = timed;
    m_droppedKeys.insert(key.key());
    if (IsEnter(key) && m_keys.hasText()) {
        PlayCue(Cue::Refused);
        // The note goes on the screen the operator sees once the call is
        // over, which may be another one.
        m_notePending = true;
        if (m_busyDepth == 0) {
            QMetaObject::invokeMethod(this, &QtDialogHost::ShowPendingNote, Qt::QueuedConnection);
        }
    }
    return true;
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
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
        type == QEvent::ShortcutOverride) {
        if (DropsKey(top, *static_cast<const QKeyEvent*>(event))) {
            // Dropped here, the key reaches no control (nor the parents it
            // would be passed on to).
            event->accept();
            return true;
        }
        return false;
    }
    if (m_busyDepth == 0) {
        return false;
    }
    // The window and its menus ignore input; a dialog shown meanwhile does not.
    if (type == QEvent::Close) {
        return widget == m_window;
    }
    return OfWindow(top);
}

} // namespace harvo
