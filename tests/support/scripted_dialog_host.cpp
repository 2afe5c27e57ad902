/*
 * Stands in for the dialogs of the program with a queue of scripted steps. The test appends steps
 * first; each modal then goes through Take, which records it and compares it with the front of the
 * queue. Questions and passwords read their answer from the step taken, while the other modals
 * only need it to match. Busy nesting is tracked alongside, so each record tells whether the
 * cursor was on.
 */
#include "support/scripted_dialog_host.h"

#include <utility>

#include <gtest/gtest.h>

namespace harvo::test {

std::string_view KindName(ScriptedDialogHost::Kind kind) {
    switch (kind) {
    case ScriptedDialogHost::Kind::MessageBox:
        return "message box";
    case ScriptedDialogHost::Kind::SelfClosingMessage:
        return "self-closing message";
    case ScriptedDialogHost::Kind::Question:
        return "question";
    case ScriptedDialogHost::Kind::Instructions:
        return "instructions";
    case ScriptedDialogHost::Kind::Password:
        return "password dialog";
    }
    return "?";
}

ScriptedDialogHost::~ScriptedDialogHost() {
    // ADD_FAILURE does not stop the run, so every leftover step gets a message of its own.
    for (const Step& step : m_script) {
        ADD_FAILURE() << "scripted " << KindName(step.kind) << " never appeared";
    }
    if (m_busyDepth != 0) {
        ADD_FAILURE() << "the busy cursor was left on (depth " << m_busyDepth << ")";
    }
}

void ScriptedDialogHost::ExpectMessageBox() {
    m_script.push_back(Step{.kind = Kind::MessageBox});
}

void ScriptedDialogHost::ExpectSelfClosingMessage() {
    m_script.push_back(Step{.kind = Kind::SelfClosingMessage});
}

void ScriptedDialogHost::AnswerQuestion(bool yes) {
    m_script.push_back(Step{.kind = Kind::Question, .yes = yes});
}

void ScriptedDialogHost::ExpectInstructions() {
    m_script.push_back(Step{.kind = Kind::Instructions});
}

void ScriptedDialogHost::EnterPasswords(std::vector<std::string> attempts) {
    m_script.push_back(Step{.kind = Kind::Password, .attempts = std::move(attempts)});
}

std::vector<ScriptedDialogHost::Call> ScriptedDialogHost::CallsOf(Kind kind) const {
    std::vector<Call> result;
    for (const Call& call : m_calls) {
        if (call.kind == kind) {
            result.push_back(call);
        }
    }
    return result;
}

std::vector<std::string> ScriptedDialogHost::Texts() const {
    std::vector<std::string> result;
    result.reserve(m_calls.size());
    for (const Call& call : m_calls) {
        result.push_back(call.text);
    }
    return result;
}

// Records first, so the hook and the failure messages find the modal in the log even when nothing
// matches. Only the front step is compared, and on a mismatch it stays queued: a later modal can
// still take it, otherwise the destructor reports it too.
bool ScriptedDialogHost::Take(Call call, Step* step) {
    call.busy = m_busyDepth > 0;
    m_calls.push_back(call);
    if (m_whileOpen) {
        m_whileOpen();
    }
    const bool notice = call.kind == Kind::MessageBox || call.kind == Kind::SelfClosingMessage;
    if (!m_script.empty() && m_script.front().kind == call.kind) {
        // Modals without an answer pass null.
        if (step != nullptr) {
            *step = std::move(m_script.front());
        }
        m_script.pop_front();
        return true;
    }
    // Reached only when the front step did not match. With a question scripted next, an allowed
    // message box passes here and leaves the question queued; a scripted message box is consumed
    // even when notices are allowed.
    if (notice && m_allowNotices) {
        return true;
    }
    if (m_script.empty()) {
        ADD_FAILURE() << "unscripted " << KindName(call.kind) << " \"" << call.caption
                      << "\": " << call.text;
    } else {
        ADD_FAILURE() << "expected a " << KindName(m_script.front().kind) << ", got a "
                      << KindName(call.kind) << " \"" << call.caption << "\": " << call.text;
    }
    return false;
}

void ScriptedDialogHost::ShowMessageBox(const std::string& text, const std::string& caption,
                                        MessageIcon icon) {
    Take(Call{.kind = Kind::MessageBox, .caption = caption, .text = text, .icon = icon}, nullptr);
}

void ScriptedDialogHost::ShowSelfClosingMessage(const std::string& caption,
                                                const std::string& text) {
    Take(Call{.kind = Kind::SelfClosingMessage, .caption = caption, .text = text}, nullptr);
}

bool ScriptedDialogHost::AskQuestion(const std::string& message, const std::string& title,
                                     const std::string& /*yesText*/, const std::string& /*noText*/,
                                     QuestionDefault onEnter) {
    Step step;
    if (!Take(Call{.kind = Kind::Question, .caption = title, .text = message, .onEnter = onEnter},
              &step)) {
        // An unscripted question counts as answered with no.
        return false;
    }
    return step.yes;
}

void ScriptedDialogHost::ShowInstructions(const std::string& message, const std::string& title,
                                          const std::string& /*buttonText*/) {
    Take(Call{.kind = Kind::Instructions, .caption = title, .text = message}, nullptr);
}

// Takes one script step for the whole dialog, however many attempts it holds. For attempts "a" and
// "b" with only "b" accepted, the log gets the password dialog and one wrong-password box, and the
// result is true. An empty list of attempts cancels straight away.
bool ScriptedDialogHost::AskPassword(const PasswordPrompt& prompt) {
    Step step;
    if (!Take(Call{.kind = Kind::Password, .caption = prompt.title, .text = prompt.passwordLabel},
              &step)) {
        return false;
    }
    for (const std::string& attempt : step.attempts) {
        // Without an accepts function each attempt is refused; calling an empty std::function
        // would throw.
        if (prompt.accepts && prompt.accepts(attempt)) {
            return true;
        }
        // Added directly instead of through Take, so the box needs no script step. The busy flag
        // and the hook, which Take would see to, are therefore handled here.
        m_calls.push_back(Call{.kind = Kind::MessageBox,
                               .caption = prompt.wrongPasswordCaption,
                               .text = prompt.wrongPasswordText,
                               .busy = m_busyDepth > 0});
        if (m_whileOpen) {
            m_whileOpen();
        }
    }
    return false;
}

void ScriptedDialogHost::BeginBusy() {
    ++m_busyDepth;
    // Never reduced: two nested busy spans end with depth 0 and count 2.
    ++m_busyCount;
}

void ScriptedDialogHost::EndBusy() {
    if (m_busyDepth == 0) {
        ADD_FAILURE() << "the busy cursor was removed without being shown";
        // The depth stays at 0; a negative one would cancel out the next BeginBusy and hide that
        // the cursor is on.
        return;
    }
    --m_busyDepth;
}

void ScriptedDialogHost::PlayCue(Cue cue) {
    m_cues.push_back(cue);
}

} // namespace harvo::test
