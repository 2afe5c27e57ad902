#pragma once

#include <chrono>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWindow>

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

// The real main frame on a temporary device folder, over a scripted dialog
// host and a message runner the test scripts (a FakeMessageRunner, or a
// ScriptedServiceRunner that also answers unique item look-ups), with the
// helpers every GUI test drives it by: showing a screen, letting queued work
// settle, typing, scanning, tapping and reading controls.
template <typename Runner = FakeMessageRunner>
class FrameFixture : public ::testing::Test {
protected:
    enum class Window { Activated, AsStarted };

    // From here on every modal leaves the window without the activation, as
    // on the kiosk.
    void ModalsTakeTheActivation() { m_dialogs.SetWhileOpen(TakeActivationAsARealModal); }

    static void InstallTranslations() {
        InstallTranslationFiles(std::filesystem::path(SourceDir()) / "resources" / "translations");
    }

    // Builds the frame with these screens and starts it on the start screen.
    void StartFrame(ScreenFactory screens, PasswordCheck passwordCheck,
                    Window window = Window::Activated) {
        m_frame = std::make_unique<CMainFrame>(m_doc, m_runner, m_dialogs, std::move(screens),
                                               std::move(passwordCheck));
        ASSERT_TRUE(m_frame->Start());
        if (window == Window::Activated) {
            m_frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        }
    }

    // The real screens of these numbers and a stand-in for every other one,
    // so a test sees where a flow goes without building the rest.
    static ScreenFactory RealScreens(std::initializer_list<ScreenNumber> real) {
        return [real = std::vector<ScreenNumber>(real)](
                   ScreenNumber n, IScreenFrame& frame) -> std::unique_ptr<CFormView> {
            for (const ScreenNumber number : real) {
                if (number == n) {
                    return CreateHarvoScreen(n, frame);
                }
            }
            return std::make_unique<TestScreen>(frame, ToIndex(n));
        };
    }
    static bool AnyPassword(std::string_view) { return true; }

    // Shows screen n as the switch does.
    void ShowScreen(ScreenNumber n) {
        ASSERT_TRUE(m_frame->CreateScreen(n));
        m_frame->ApplySoftKeySet(ToIndex(n));
        m_frame->ShowCreatedScreen();
        m_frame->DestroyOldScreen();
        Settle();
    }

    // Handles what is queued, the deletion of screens a switch left behind
    // among it.
    static void Settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    int CurrentScreen() const { return m_frame->CurrentSoftKeySet(); }
    CFormView& Screen() const { return *m_frame->currentScreen(); }
    template <typename T>
    T* Control(int id) const {
        return Screen().template ControlAs<T>(id);
    }
    QLineEdit* Field(int id) const { return Control<QLineEdit>(id); }
    QString Text(int id) const { return QString::fromStdString(Screen().ControlText(id)); }
    // The id of the current screen's control with the application's focus,
    // or -1.
    int FocusedId() const {
        QWidget* focus = QApplication::focusWidget();
        const int id = TemplateBuilder::ControlId(focus);
        return focus != nullptr && Screen().Control(id) == focus ? id : -1;
    }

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
    // Keys posted to the window, which hands each to the widget focused when
    // it is handled, as a keyboard wedge's burst; '\r' is Enter.
    void Keys(std::string_view text) {
        QWindow* window = m_frame->windowHandle();
        for (const char c : text) {
            const bool enter = c == '\r';
            const int key = enter ? int{Qt::Key_Return} : QChar::fromLatin1(c).toUpper().unicode();
            const QString chars = enter ? QStringLiteral("\r") : QString(QChar::fromLatin1(c));
            QCoreApplication::postEvent(
                window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, chars));
            QCoreApplication::postEvent(
                window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, chars));
        }
        Settle();
    }

    // A scanner's burst posted to the window: the keys carry times 1 ms
    // apart, on the steady clock, as a display server stamps them.
    void ScanBurst(std::string_view text) {
        QWindow* window = m_frame->windowHandle();
        auto time = static_cast<ulong>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
        for (const char c : text) {
            const bool enter = c == '\r';
            const int key = enter ? int{Qt::Key_Return} : QChar::fromLatin1(c).toUpper().unicode();
            const QString chars = enter ? QStringLiteral("\r") : QString(QChar::fromLatin1(c));
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                auto* event = new QKeyEvent(type, key, Qt::NoModifier, chars);
                event->setTimestamp(++time);
                QCoreApplication::postEvent(window, event);
            }
        }
        Settle();
    }

    void Click(int id) {
        QWidget* button = Screen().Control(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        Settle();
    }
    // Focuses a field as a tap on it does.
    void Tap(int id) {
        QWidget* field = Screen().Control(id);
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    }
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

    AppGuard m_app;
    TempDeviceFolder m_device;
    CHarvoDoc m_doc;
    Runner m_runner{MakeRunner()};
    ScriptedDialogHost m_dialogs;
    std::unique_ptr<CMainFrame> m_frame;

private:
    Runner MakeRunner() {
        if constexpr (std::is_constructible_v<Runner, CHarvoDoc&>) {
            return Runner(m_doc);
        } else {
            return Runner();
        }
    }
};

} // namespace harvo::test
