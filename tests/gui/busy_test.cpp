#include <QCloseEvent>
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
TEST_F(BusyTest, WhileBusyTheWindowPaintsAndHoldsKeysButDropsTapsAndCloseRequests) {
    PaintCounter counter;
    m_field->installEventFilter(&counter);

    m_host.BeginBusy();
    m_host.BeginBusy(); // calls nest
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // A scan arriving during the call, and a tap on the field.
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

    // The scan typed during the call reaches the focused field whole once
    // the call is over, its Enter last; keys typed before it is handed on
    // keep their order; the tap is gone.
    int returns = 0;
    QObject::connect(m_field, &QLineEdit::returnPressed, [&returns] { ++returns; });
    QTest::keyClicks(m_field, "+1");
    PumpWindowEvents();
    EXPECT_EQ(m_field->text(), QStringLiteral("LOC-7+1"));
    EXPECT_EQ(returns, 1);
    QTest::keyClicks(m_field, "ok");
    EXPECT_EQ(m_field->text(), QStringLiteral("LOC-7+1ok"));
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
