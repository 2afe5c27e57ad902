#pragma once

#include <string>
#include <vector>

#include <QKeyEvent>

#include "screens/form_view.h"

namespace harvo::test {

// A screen with a title, two bottom-bar buttons, a status strip and an entry
// field, standing in for any screen number, so the frame's work can be watched
// without the real screens.
class TestScreen final : public CFormView {
public:
    static constexpr int kField = 2000;
    static constexpr int kBack = 1181;
    static constexpr int kStart = 1182;

    TestScreen(IScreenFrame& frame, int number) : CFormView(frame, Template()), m_number(number) {}

    int number() const { return m_number; }

    // Keys the screen takes for itself.
    std::vector<int> consumedKeys;
    std::vector<unsigned> commands;
    std::vector<std::string> log;

    bool PreTranslateKey(QKeyEvent& event) override {
        for (const int key : consumedKeys) {
            if (event.key() == key) {
                return true;
            }
        }
        return CFormView::PreTranslateKey(event);
    }
    bool OnCommand(unsigned command) override {
        if (command != kBack && command != kStart) {
            return false;
        }
        commands.push_back(command);
        return true;
    }
    bool HandlesCommand(unsigned command) const override {
        return command == kBack || command == kStart;
    }
    // The stand-in keeps its place when the keyboard comes or goes.
    void OnKeyboardChanged() override {}

protected:
    void OnInitialUpdate() override { log.push_back("init"); }
    void OnActivateView() override { log.push_back("activate"); }
    bool OnEnterKey(int focusedId) override {
        log.push_back("enter " + std::to_string(focusedId));
        return false;
    }
    void OnFocusIn(int id) override { log.push_back("in " + std::to_string(id)); }
    void OnFocusOut(int id) override { log.push_back("out " + std::to_string(id)); }

private:
    static const DialogTemplate& Template() {
        static const DialogTemplate kTemplate{
            900,
            136,
            152,
            {
                {kTitleLabel,
                 ControlKind::TitleLabel,
                 "Test",
                 {0, 0, 135, 12},
                 ControlStyle::kCentre},
                {kField, ControlKind::Edit, "", {4, 30, 100, 12}, ControlStyle::kBorder},
                {kBack, ControlKind::IconButton, "", {1, 128, 28, 24}},
                {kStart, ControlKind::IconButton, "", {31, 128, 28, 24}},
                {kStatusStrip, ControlKind::StatusLabel, "Static", {116, 139, 19, 8}},
            }};
        return kTemplate;
    }

    int m_number;
};

} // namespace harvo::test
