#include <future>
#include <thread>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "gui/gui_test_app.h"
#include "shell/document/message_runner.h"
#include "shell/frame/qt_dialog_host.h"
#include "shell/frame/threaded_message_runner.h"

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

// A message that blocks its thread until the test lets it answer, as a call
// waiting for the server does.
class BlockingMessage final : public IMessageRunner {
public:
    std::promise<bool> answer;
    std::thread::id ranOn;

    bool RunServiceMessage(int, bool, const std::string&) override {
        ranOn = std::this_thread::get_id();
        return answer.get_future().get();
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

TEST_F(BusyTest, WindowKeepsPaintingButTakesNoInputWhileAMessageRuns) {
    BlockingMessage message;
    ThreadedMessageRunner runner(message, m_host);
    PaintCounter counter;
    m_field->installEventFilter(&counter);
    bool sawBusy = false;
    bool painted = false;

    QTimer::singleShot(0, [&] {
        sawBusy = m_host.busy() && QApplication::overrideCursor() != nullptr &&
                  QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::keyClicks(m_field, "typed");
        QTest::mouseClick(m_field, Qt::LeftButton);
        counter.paints = 0;
        m_field->update();
        painted = QTest::qWaitFor([&] { return counter.paints > 0; });
        message.answer.set_value(true);
    });
    EXPECT_TRUE(runner.RunServiceMessage(1, false, "harvo"));

    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(m_field->text().isEmpty());
    EXPECT_NE(message.ranOn, std::this_thread::get_id());
    EXPECT_FALSE(m_host.busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Input is taken again once the call is over.
    QTest::keyClicks(m_field, "ok");
    EXPECT_EQ(m_field->text(), QStringLiteral("ok"));
}

TEST_F(BusyTest, AFailedMessageAnswersFalse) {
    BlockingMessage message;
    ThreadedMessageRunner runner(message, m_host);
    message.answer.set_value(false);
    EXPECT_FALSE(runner.RunServiceMessage(5, false, "harvo"));
    EXPECT_FALSE(m_host.busy());
}

} // namespace
} // namespace harvo
