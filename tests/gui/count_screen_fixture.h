#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/icon_button.h"
#include "controls/styled_control.h"
#include "gui/gui_test_app.h"
#include "gui/modal_activation.h"
#include "gui/test_screen.h"
#include "screens/form_view.h"
#include "screens/screen_factory.h"
#include "shell/document/harvo_doc.h"
#include "shell/frame/main_frame.h"
#include "storage/device_folder.h"
#include "support/scripted_dialog_host.h"
#include "support/scripted_service_runner.h"
#include "support/temp_device_folder.h"

namespace harvo::test {

// The real main frame with the real count screens (5, 6 and 7) and the start
// screen; every other screen is a stand-in, so a test sees where a flow goes
// without building the rest. The server is scripted: messages and unique item
// look-ups answer what the test queued.
class CountScreenFixture : public ::testing::Test {
protected:
    static inline const QColor kRed{255, 51, 51};
    static inline const QColor kGreen{0, 255, 0};

    void SetUp() override {
        InstallTranslationFiles(std::filesystem::path(SourceDir()) / "resources" / "translations");
        // Every modal leaves the window without the activation, as on the kiosk.
        m_dialogs.SetWhileOpen(TakeActivationAsARealModal);
        m_frame = std::make_unique<CMainFrame>(
            m_doc, m_runner, m_dialogs,
            [](ScreenNumber n, IScreenFrame& frame) -> std::unique_ptr<CFormView> {
                switch (n) {
                case ScreenNumber::Start:
                case ScreenNumber::ScanUniqueItems:
                case ScreenNumber::ScanLocation:
                case ScreenNumber::ConfirmCountedQuantity:
                    return CreateHarvoScreen(n, frame);
                default:
                    return std::make_unique<TestScreen>(frame, ToIndex(n));
                }
            },
            [](std::string_view) { return true; });
        ASSERT_TRUE(m_frame->Start());
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    }

    // Shows screen n as the switch does.
    void ShowScreen(ScreenNumber n) {
        ASSERT_TRUE(m_frame->CreateScreen(n));
        m_frame->ApplySoftKeySet(ToIndex(n));
        m_frame->ShowCreatedScreen();
        m_frame->DestroyOldScreen();
        Settle();
    }

    // Deletes the screens a switch left behind.
    static void Settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    int CurrentScreen() const { return m_frame->CurrentSoftKeySet(); }
    CFormView& Screen() const { return *m_frame->currentScreen(); }
    QLineEdit& Field(int id) const { return *Screen().ControlAs<QLineEdit>(id); }
    QString Text(int id) const { return QString::fromStdString(Screen().ControlText(id)); }
    std::optional<QColor> BackColour(int id) const {
        return Screen().StyledControl(id)->BackColour();
    }
    int FocusedId() const { return TemplateBuilder::ControlId(QApplication::focusWidget()); }

    // Keys go to whatever has the focus in the window, as from a keyboard or
    // a wedge scanner: the window hands them there also while it waits to be
    // activated again after a dialog.
    QWidget* KeyTarget() const {
        QWidget* focus = m_frame->focusWidget();
        EXPECT_NE(focus, nullptr);
        return focus != nullptr ? focus : m_frame.get();
    }
    // Each key goes to what has the focus when it comes, as from the window.
    void Type(const QString& text) const {
        for (const QChar c : text) {
            QTest::keyClick(KeyTarget(), c.toLatin1());
        }
    }
    void PressKey(Qt::Key key) const { QTest::keyClick(KeyTarget(), key); }
    void Scan(const QString& code) {
        Type(code);
        PressKey(Qt::Key_Return);
        Settle();
    }
    void Click(int id) {
        QWidget* button = Screen().Control(id);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        Settle();
    }
    // Focuses a field as a tap on it does.
    void Tap(int id) {
        QWidget* field = Screen().Control(id);
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    }

    static std::unique_ptr<CountLine> Line(int expected) {
        auto line = std::make_unique<CountLine>();
        line->SRG = 77;
        line->SLUI = "A-01-01";
        line->PC = "JKT100";
        line->PCD = "Work jacket";
        line->SC = "M";
        line->SCD = "Medium";
        line->GC = "A";
        line->GD = "First grade";
        line->QTE = expected;
        return line;
    }

    AppGuard m_app;
    TempDeviceFolder m_device;
    CHarvoDoc m_doc;
    ScriptedServiceRunner m_runner{m_doc};
    ScriptedDialogHost m_dialogs;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace harvo::test
