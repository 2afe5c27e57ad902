#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <QEvent>
#include <QObject>
#include <QPointer>

#include "screens/key_burst.h"
#include "shell/document/dialog_host.h"
#include "shell/frame/event_clock.h"

class QDialog;
class QKeyEvent;
class QWidget;

namespace harvo {

// The dialog host with real windows over the device screen, used on the
// user-interface thread only. It keeps the window's input policy:
//
// - While busy, the main window and its menus ignore all input and close
//   requests while they go on painting (see PumpWindowEvents); the busy sign
//   shows. Keys are dropped, not kept for later: a key typed during a call
//   never reaches the screen the call leads to, nor starts another attempt.
// - The main window takes no key pressed before the last call ended or the
//   last dialog over it closed, and a dialog none pressed before it was shown:
//   such a key was meant for what the operator saw then.
// - A scan is dropped whole: the keys that follow each other at scanner speed
//   (KeyBurst) up to an Enter are one scan, and a window or dialog takes none
//   of a scan begun before it took keys. A dropped scan plays the refused cue
//   and is noted in the status strip.
//
// The dialogs that a failing call shows take input as usual.
class QtDialogHost final : public QObject, public IDialogHost {
    Q_OBJECT

public:
    QtDialogHost();
    ~QtDialogHost() override;

    // The device screen the dialogs stand on and whose input busy blocks.
    void SetWindow(QWidget* window);
    // Lowers the on-screen keyboard before a question or the instructions.
    void SetLowerKeyboard(std::function<void()> lower) { m_lowerKeyboard = std::move(lower); }
    // Shows or hides the busy sign.
    void SetBusySign(std::function<void(bool)> sign) { m_busySign = std::move(sign); }
    // Runs after every dialog has closed, so the screen takes the next scan
    // where it waits for it.
    void SetAfterModal(std::function<void()> after) { m_afterModal = std::move(after); }
    // Notes in the status strip that a scan was dropped; the host itself plays
    // the refused cue.
    void SetScanNotTaken(std::function<void()> note) { m_scanNotTaken = std::move(note); }

    bool busy() const { return m_busyDepth > 0; }

    void ShowMessageBox(const std::string& text, const std::string& caption,
                        MessageIcon icon) override;
    void ShowSelfClosingMessage(const std::string& caption, const std::string& text) override;
    bool AskQuestion(const std::string& message, const std::string& title,
                     const std::string& yesText, const std::string& noText,
                     QuestionDefault onEnter) override;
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
    // A dialog run by RunModal and the time from which it takes keys.
    struct OpenModal {
        QPointer<QWidget> dialog;
        std::int64_t takesKeysFrom = 0;
    };

    int RunModal(QDialog& dialog);
    bool DropsKey(const QWidget* top, const QKeyEvent& key);
    bool DecideKey(const QWidget* top, const QKeyEvent& key);
    bool OfWindow(const QWidget* top) const;
    void HideBusySign();
    void ShowPendingNote();

    QPointer<QWidget> m_window;
    std::function<void()> m_lowerKeyboard;
    std::function<void(Cue)> m_cuePlayer;
    std::function<void(bool)> m_busySign;
    std::function<void()> m_scanNotTaken;
    std::function<void()> m_afterModal;
    int m_busyDepth = 0;
    bool m_filtering = false;
    bool m_busyShown = false;
    bool m_notePending = false;

    EventClock m_clock;
    // Keys for the main window pressed before this time are dropped.
    std::int64_t m_windowTakesKeysFrom = 0;
    std::vector<OpenModal> m_modals;
    // The burst of keys seen last, and when its first key was pressed.
    KeyBurst m_keys;
    std::int64_t m_burstBegan = 0;
    bool m_burstDropped = false;
    // Keys whose press was dropped; their release goes too.
    std::set<int> m_droppedKeys;
    // One key event is offered to the filter for every widget it travels
    // through, and a key press follows its shortcut override: decided once.
    const QEvent* m_lastEvent = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    // Counts the changes of busy and of the open dialogs, which end a decision.
    unsigned m_generation = 0;
    unsigned m_lastGeneration = 0;
    int m_lastKey = 0;
    unsigned long m_lastTime = 0;
    bool m_lastDropped = false;
};

} // namespace harvo
