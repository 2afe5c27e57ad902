#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/document/cue.h"

namespace harvo {

enum class MessageIcon { None, Information, Error };

// The answer Enter gives a question. A question whose Yes destroys data takes
// No: a scanner's Enter must not answer it, so Yes needs the Yes button (a tap,
// or Tab to it and Enter or Space).
enum class QuestionDefault { Yes, No };

// What the password dialog shows and how it decides. The texts come already
// translated; the dialog itself translates nothing.
struct PasswordPrompt {
    std::string title; // "titleEnterPassword"
    std::string passwordLabel;
    std::string okText;
    std::string cancelText;
    // Shown in an OK-only box after a refused attempt; the dialog then stays
    // open with its field selected, as often as the operator tries.
    std::string wrongPasswordText;
    std::string wrongPasswordCaption;
    // Whether the typed text is the installation's settings password.
    std::function<bool(std::string_view typed)> accepts;
};

// The one way anything modal reaches the operator: message boxes, the
// question, self-closing message, instruction and password dialogs, the busy
// cursor and the audible cues. The GUI implements it with real windows;
// tests script it, so no test ever waits on a window. Every text is UTF-8 and
// already translated. Each call returns only when the dialog has closed.
class IDialogHost {
public:
    virtual ~IDialogHost() = default;

    // A modal box with one OK button.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                                MessageIcon icon) = 0;

    // A small modal message that closes itself after two seconds; the operator
    // need not do anything.
    virtual void ShowSelfClosingMessage(const std::string& caption, const std::string& text) = 0;

    // A yes/no question; true for yes, false for no or the cancel key. Enter
    // gives the default answer.
    virtual bool AskQuestion(const std::string& message, const std::string& title,
                             const std::string& yesText, const std::string& noText,
                             QuestionDefault onEnter) = 0;

    // The instructions of a pick line over the whole working area, closed by
    // one button. Line feeds in the message start new lines.
    virtual void ShowInstructions(const std::string& message, const std::string& title,
                                  const std::string& buttonText) = 0;

    // True only when the operator entered a password the prompt accepts;
    // false when the dialog was cancelled.
    virtual bool AskPassword(const PasswordPrompt& prompt) = 0;

    // While a blocking call runs: the busy cursor shows, the window keeps
    // painting and ignores input. Calls nest; BusyScope pairs them.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;

    // Plays a cue without waiting for it to end; nothing happens when cues
    // are switched off or the machine has no sound device.
    virtual void PlayCue(Cue cue) = 0;
};

} // namespace harvo
