#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/document/dialog_host.h"

namespace harvo::test {

// An IDialogHost for tests: it records every modal with its caption, text and
// icon, and answers from a script the test sets up beforehand. A modal that
// the script did not expect, or one of another kind than the next scripted
// step, fails the test at once; scripted steps left over fail it when the host
// is destroyed, as does a busy cursor that was never removed.
class ScriptedDialogHost final : public IDialogHost {
public:
    enum class Kind { MessageBox, SelfClosingMessage, Question, Instructions, Password };

    struct Call {
        Kind kind = Kind::MessageBox;
        std::string caption{}; // the title for questions, instructions and passwords
        std::string text{};
        MessageIcon icon = MessageIcon::None;
        bool busy = false;                              // whether the busy cursor was showing
        QuestionDefault onEnter = QuestionDefault::Yes; // a question's answer to Enter
    };

    ScriptedDialogHost() = default;
    ScriptedDialogHost(const ScriptedDialogHost&) = delete;
    ScriptedDialogHost& operator=(const ScriptedDialogHost&) = delete;
    ~ScriptedDialogHost() override;

    // The script, consumed in order by the modals that appear.
    void ExpectMessageBox();
    void ExpectSelfClosingMessage();
    void AnswerQuestion(bool yes);
    void ExpectInstructions();
    // The operator types these attempts in order; after each refused one the
    // dialog's wrong-password box is recorded as a message box. When every
    // attempt is refused the operator cancels.
    void EnterPasswords(std::vector<std::string> attempts);

    // Lets message boxes and self-closing messages through without a script
    // step (they are still recorded), for flows that show many notices and
    // tests that look at them afterwards.
    void AllowUnscriptedNotices() { m_allowNotices = true; }

    // Runs while each modal is open, before it is answered: GUI tests make
    // it do to the window's activation what a real dialog does.
    void SetWhileOpen(std::function<void()> whileOpen) { m_whileOpen = std::move(whileOpen); }

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> CallsOf(Kind kind) const;
    // Texts of every recorded modal, in order, for one-line comparisons.
    std::vector<std::string> Texts() const;
    int busyDepth() const { return m_busyDepth; }
    int busyCount() const { return m_busyCount; }
    // Every cue asked for, in order.
    const std::vector<Cue>& cues() const { return m_cues; }
    void ClearCues() { m_cues.clear(); }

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

private:
    struct Step {
        Kind kind = Kind::MessageBox;
        bool yes = false;
        std::vector<std::string> attempts{};
    };

    // Records the call and takes the matching script step; false when there
    // was none (the failure is already reported).
    bool Take(Call call, Step* step);

    std::deque<Step> m_script;
    std::vector<Call> m_calls;
    std::function<void()> m_whileOpen;
    bool m_allowNotices = false;
    int m_busyDepth = 0;
    int m_busyCount = 0;
    std::vector<Cue> m_cues;
};

std::string_view KindName(ScriptedDialogHost::Kind kind);

} // namespace harvo::test
