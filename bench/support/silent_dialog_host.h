#pragma once

#include "shell/document/dialog_host.h"

namespace harvo::bench {

// A dialog host that shows nothing and answers every question with yes, so
// a benchmark measures only the work of a call. It counts the message boxes,
// which a run without failures never shows.
class SilentDialogHost final : public IDialogHost {
public:
    void ShowMessageBox(const std::string&, const std::string&, MessageIcon) override {
        ++m_messageBoxes;
    }
    void ShowSelfClosingMessage(const std::string&, const std::string&) override {}
    bool AskQuestion(const std::string&, const std::string&, const std::string&, const std::string&,
                     harvo::QuestionDefault) override {
        return true;
    }
    void ShowInstructions(const std::string&, const std::string&, const std::string&) override {}
    bool AskPassword(const PasswordPrompt&) override { return false; }
    void BeginBusy() override {}
    void EndBusy() override {}
    void PlayCue(Cue) override {}

    int messageBoxes() const { return m_messageBoxes; }

private:
    int m_messageBoxes = 0;
};

} // namespace harvo::bench
