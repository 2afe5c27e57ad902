#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/gui_test_app.h"
#include "gui/modal_activation.h"
#include "gui/test_screen.h"
#include "screens/form_view.h"
#include "screens/screen_factory.h"
#include "shell/document/harvo_doc.h"
#include "shell/frame/main_frame.h"
#include "storage/device_folder.h"
#include "support/fake_message_runner.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"

namespace harvo::test {

// The real frame over a scripted dialog host and a fake message runner, with
// the real start screen (it loads the English texts), the real move screens
// and stand-ins for every other screen, so a test sees where the switch went.
class MoveScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTranslationFiles(std::filesystem::path(SourceDir()) / "resources" / "translations");
        // Every modal leaves the window without the activation, as on the kiosk.
        m_dialogs.SetWhileOpen(TakeActivationAsARealModal);
        m_frame = std::make_unique<CMainFrame>(
            m_doc, m_runner, m_dialogs,
            [](ScreenNumber n, IScreenFrame& frame) -> std::unique_ptr<CFormView> {
                if (n == ScreenNumber::Start || n == ScreenNumber::SelectProduct ||
                    n == ScreenNumber::SelectNewLocation) {
                    return CreateHarvoScreen(n, frame);
                }
                return std::make_unique<TestScreen>(frame, ToIndex(n));
            },
            [](std::string_view) { return true; });
        ASSERT_TRUE(m_frame->Start());
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    }

    // Shows screen n as the switch would.
    void ShowScreen(ScreenNumber n) {
        ASSERT_TRUE(m_frame->CreateScreen(n));
        m_frame->ApplySoftKeySet(ToIndex(n));
        m_frame->ShowCreatedScreen();
        m_frame->DestroyOldScreen();
    }

    CFormView& Screen() { return *m_frame->currentScreen(); }
    int ScreenShown() const { return m_frame->CurrentSoftKeySet(); }

    // The Action-menu item of a command, triggered as the operator would.
    void TriggerSoftKey(unsigned command) {
        QMenu& actions = *m_frame->ActionMenu();
        actions.popup(QPoint(0, 0));
        actions.hide();
        for (QAction* action : actions.actions()) {
            if (!action->isSeparator() && action->data().toUInt() == command) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no soft key " << command;
    }

    void Click(int buttonId) {
        QWidget* button = Screen().Control(buttonId);
        ASSERT_NE(button, nullptr) << buttonId;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    void PressKey(Qt::Key key) {
        QWidget* target = m_frame->focusWidget() ? m_frame->focusWidget() : m_frame.get();
        QTest::keyClick(target, key);
    }

    AppGuard m_app;
    TempDeviceFolder m_device;
    CHarvoDoc m_doc;
    FakeMessageRunner m_runner;
    ScriptedDialogHost m_dialogs;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace harvo::test
