#include <chrono>
#include <string>
#include <vector>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/gui_test_app.h"
#include "shell/frame/qt_dialog_host.h"
#include "shell/frame/window_pump.h"

namespace harvo {
namespace {

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

class BusyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window.resize(240, 320);
        m_field = new QLineEdit(&m_window);
        m_field->setGeometry(10, 10, 100, 24);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_field->setFocus();
        m_host.SetWindow(&m_window);
    }

    test::AppGuard m_app;
    QWidget m_window;
    QLineEdit* m_field = nullptr;
    QtDialogHost m_host;
};

// What a service call does while it waits: the busy state, then the pump every
// few milliseconds.
TEST_F(BusyTest, WhileBusyTheWindowPaintsAndDropsKeysTapsAndCloseRequests) {
    PaintCounter counter;
    m_field->installEventFilter(&counter);
    std::vector<bool> signs;
    m_host.SetBusySign([&signs](bool busy) { signs.push_back(busy); });

    m_host.BeginBusy();
    m_host.BeginBusy(); // calls nest
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(signs, std::vector<bool>{true});

    // A scan arriving during the call, and a tap on the field.
    int returns = 0;
    QObject::connect(m_field, &QLineEdit::returnPressed, [&returns] { ++returns; });
    QTest::keyClicks(m_field, "LOC-7");
    QTest::keyClick(m_field, Qt::Key_Return);
    QTest::mouseClick(m_field, Qt::LeftButton);
    QCloseEvent close;
    QApplication::sendEvent(&m_window, &close);
    counter.paints = 0;
    m_field->update();
    PumpWindowEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_TRUE(m_field->text().isEmpty());
    EXPECT_TRUE(m_window.isVisible());

    m_host.EndBusy();
    EXPECT_TRUE(m_host.busy());
    m_host.EndBusy();
    EXPECT_FALSE(m_host.busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The sign goes once the event loop runs again.
    EXPECT_EQ(signs, std::vector<bool>{true});
    PumpWindowEvents();
    EXPECT_EQ(signs, (std::vector<bool>{true, false}));

    // Nothing typed during the call comes later; what is typed now arrives.
    PumpWindowEvents();
    EXPECT_TRUE(m_field->text().isEmpty());
    EXPECT_EQ(returns, 0);
    QTest::keyClicks(m_field, "ok");
    EXPECT_EQ(m_field->text(), QStringLiteral("ok"));
}

ulong SteadyMilliseconds() {
    return static_cast<ulong>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
}

void SendKey(QWidget* target, char c, ulong time) {
    const bool enter = c == '\r';
    const int key = enter ? int{Qt::Key_Return} : QChar::fromLatin1(c).toUpper().unicode();
    const QString text = enter ? QStringLiteral("\r") : QString(QChar::fromLatin1(c));
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        event.setTimestamp(time);
        QApplication::sendEvent(target, &event);
    }
}

// A scan whose first keys came during the call is dropped whole: the rest
// of it after the call, at scanner speed, and its Enter too, with one note;
// a key pressed before the call ended but handled after it is dropped too.
TEST_F(BusyTest, AScanBegunDuringACallIsDroppedWholeAndNoted) {
    int notes = 0;
    m_host.SetScanNotTaken([&notes] { ++notes; });
    int returns = 0;
    QObject::connect(m_field, &QLineEdit::returnPressed, [&returns] { ++returns; });
    ulong time = SteadyMilliseconds();

    m_host.BeginBusy();
    for (const char c : std::string("A-0")) {
        SendKey(m_field, c, ++time);
    }
    m_host.EndBusy();
    for (const char c : std::string("1-03\r")) {
        SendKey(m_field, c, ++time);
    }
    EXPECT_TRUE(m_field->text().isEmpty());
    EXPECT_EQ(returns, 0);
    // The note comes once the event loop runs, on the screen shown then.
    PumpWindowEvents();
    EXPECT_EQ(notes, 1);

    // Pressed during a call, handled after it: an impatient Enter.
    m_host.BeginBusy();
    const ulong pressed = SteadyMilliseconds();
    m_host.EndBusy();
    SendKey(m_field, '\r', pressed > 1 ? pressed - 1 : pressed);
    EXPECT_EQ(returns, 0);
    EXPECT_EQ(notes, 1);

    // The next scan, well after, arrives whole.
    time = SteadyMilliseconds() + 200;
    for (const char c : std::string("B7\r")) {
        SendKey(m_field, c, ++time);
    }
    EXPECT_EQ(m_field->text(), QStringLiteral("B7"));
    EXPECT_EQ(returns, 1);
}

TEST_F(BusyTest, OtherWindowsStillTakeInputWhileBusy) {
    QLineEdit dialogField;
    dialogField.show();
    m_host.BeginBusy();
    QTest::keyClicks(&dialogField, "yes");
    m_host.EndBusy();
    EXPECT_EQ(dialogField.text(), QStringLiteral("yes"));
}

} // namespace
} // namespace harvo
