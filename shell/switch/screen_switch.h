#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "shell/document/message_runner.h"
#include "shell/document/screen_number.h"

namespace harvo {

class CHarvoDoc;
class IDialogHost;
class IScreenHost;

// What the check of a typed settings password found. A plain bool converts
// to it (true: accepted), so a check that knows no password file is a
// predicate.
class PasswordVerdict final {
public:
    enum class Kind { Refused, Accepted, FileDamaged };

    // Implicit on purpose: see above.
    constexpr PasswordVerdict(bool accepted) // NOLINT(google-explicit-constructor)
        : m_kind(accepted ? Kind::Accepted : Kind::Refused) {}
    constexpr PasswordVerdict(Kind kind) : m_kind(kind) {} // NOLINT(google-explicit-constructor)

    constexpr Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Whether a typed text is the installation's settings password.
using PasswordCheck = std::function<PasswordVerdict(std::string_view typed)>;

// The state machine of the operator's work. Every screen ends its part of a
// job by handing a navigation command to SwitchScreen, which runs the service
// messages the step needs, sets the document's flags and choices and shows the
// next screen. A screen is never reused: every change creates a fresh one, so
// whatever must outlive a screen lives in the document. The switch holds no
// state of its own between commands.
//
// A screen reads the document's records afresh at every use and never keeps a
// pointer or reference into them: a message's answer refills or replaces them
// while the screen still stands. A record the switch itself drops on the way
// to another screen goes only once that screen is shown and the old one is
// destroyed, and only after the step's request succeeded, so a failed step
// leaves the operator at what the screen shows.
class ScreenSwitch final {
public:
    ScreenSwitch(CHarvoDoc& doc, IScreenHost& screens, IMessageRunner& messages,
                 IDialogHost& dialogs, PasswordCheck passwordCheck);

    // Commands the switch does not know, and Back or Forward on a screen that
    // maps neither, do nothing.
    void SwitchScreen(unsigned command);

private:
    std::optional<ScreenNumber> Carry(unsigned command);
    unsigned MapBackAndForward(unsigned command) const;
    bool Run(MessageKind kind);
    ScreenNumber BackToFlowStart() const;
    enum class CountLineOutcome { Line, NoneLeft, Failed };
    // Asks for the next line to count: one came, the service has none left,
    // or the request failed otherwise.
    CountLineOutcome NextCountLine();
    // After a counted line: the next line, or back where the count began.
    std::optional<ScreenNumber> AfterCountedLine();
    void NoteLocationCounted();
    // A count or move begun from the pick line being worked.
    void StartAtPickLine();
    std::optional<ScreenNumber> ChooseStockedItem();
    std::optional<ScreenNumber> StartSelectedMove();
    bool AskSettingsPassword();
    void ChangeTo(ScreenNumber screen);

    CHarvoDoc& m_doc;
    IScreenHost& m_screens;
    IMessageRunner& m_messages;
    IDialogHost& m_dialogs;
    PasswordCheck m_passwordCheck;
    // What the command drops from the document once the old screen is gone;
    // set by Carry and consumed by ChangeTo within one command.
    std::function<void()> m_afterOldScreen;
};

} // namespace harvo
