/*
 * Checks the dialogs' layout, texts and results on a window the size of the device screen. Each
 * case builds a dialog over that window, sets its texts, compares control geometry with expected
 * rectangles or limits, and then ends the dialog by a key, a click or its own timer. A signal spy
 * on QDialog::finished, created before the dialog is shown, delivers the result code. Some dialogs
 * are also saved as pictures in the build directory.
 */
#include <cstdlib>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "controls/styleable.h"
#include "gui/gui_test_app.h"
#include "screens/instruction_dlg.h"
#include "screens/message_box_dlg.h"
#include "screens/message_dlg.h"
#include "screens/question_dlg.h"

namespace harvo {
namespace {

// The dialogs stand on the device screen, a 240 by 320 window.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_screen.setFixedSize(240, 320);
        // The window is asked to stand away from the desktop's corner, while the rectangles the
        // tests expect from ScreenRect count from the window's own corner.
        m_screen.move(100, 50);
        m_screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_screen));
    }

    // Keeps a picture for people to look at. Nothing is compared with it, and a picture that
    // cannot be written does not fail the test.
    void SaveShot(QWidget& dialog, const char* name) {
        const QString dir =
            QString::fromStdString(test::BinaryDir()) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        test::Snapshot(dialog).save(dir + QLatin1Char('/') + QLatin1String(name));
    }

    // The application guard comes before the window, so that it is constructed first and destroyed
    // last.
    test::AppGuard m_app;
    QWidget m_screen;
};

TEST_F(DialogTest, MessageDialogSizeFollowsTheLineFeedRule) {
    struct Case {
        std::string message;
        QRect place;
    };
    // A line feed makes the dialog 100 high instead of 60 and starts it 20 higher, so its middle
    // stays at 120: 90 + 30 and 70 + 50. An empty message is placed like a single line.
    const Case cases[] = {
        {"Connecting to the server", QRect(27, 90, 184, 60)},
        {"Connecting\nto the server", QRect(27, 70, 184, 100)},
        {"", QRect(27, 90, 184, 60)},
    };
    for (const Case& c : cases) {
        CMessageDlg dialog(&m_screen);
        dialog.SetTexts("Harvo", c.message);
        EXPECT_EQ(dialog.ScreenRect(), c.place) << c.message;
        // The message stands inside the dialog, where the operator can read it.
        EXPECT_TRUE(QRect(QPoint(0, 0), c.place.size())
                        .contains(dialog.Control(CMessageDlg::kText)->geometry()));
        EXPECT_EQ(static_cast<QLabel*>(dialog.Control(CMessageDlg::kText))->text().toStdString(),
                  c.message);
        EXPECT_EQ(static_cast<QLabel*>(dialog.Control(CMessageDlg::kCaption))->text(),
                  QStringLiteral("Harvo"));
    }
}

TEST_F(DialogTest, MessageDialogClosesItselfAfterTwoSecondsWithResultOne) {
    CMessageDlg dialog(&m_screen);
    dialog.SetTexts("Harvo", "Settings received");
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    SaveShot(dialog, "message_dialog.png");
    // One pass of the event loop must not close the dialog; it has to stay until its timer runs
    // out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    // wait() returns as soon as the signal arrives, so the threefold time is just a limit that
    // leaves room for a slow machine.
    ASSERT_TRUE(finished.wait(CMessageDlg::kCloseAfterMs * 3));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

// Enter answers the question's default; with No the default, Yes takes a
// deliberate Tab to it first.
TEST_F(DialogTest, EnterGivesTheQuestionsDefaultAndYesAfterNoTakesATab) {
    struct Case {
        // The button that Return is expected to press without any other key.
        QuestionDefault onEnter;
        bool tabFirst;
        int result;
    };
    const Case cases[] = {
        {QuestionDefault::Yes, false, CQuestionDlg::kYes},
        {QuestionDefault::No, false, CQuestionDlg::kNo},
        {QuestionDefault::No, true, CQuestionDlg::kYes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tabFirst << " result " << c.result);
        CQuestionDlg dialog(&m_screen);
        dialog.SetTexts("Reduce the counted quantity by one?", "Harvo", "Yes", "No");
        dialog.SetDefault(c.onEnter);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Asks the dialog which control it gave the focus to, rather than naming a button, so the
        // test also depends on the default having placed the focus.
        QWidget* target = dialog.focusWidget();
        ASSERT_NE(target, nullptr);
        if (c.tabFirst) {
            QTest::keyClick(target, Qt::Key_Tab);
            // Tab has moved the focus, so the target is read again; the old one would send Return
            // to the No button.
            target = dialog.focusWidget();
        }
        QTest::keyClick(target, Qt::Key_Return);
        // There is no wait before this check: the dialog must finish while the key event is being
        // handled.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
    }
}

TEST_F(DialogTest, QuestionDialogAnswersOneForYesAndTwoForNoOrCancel) {
    struct Case {
        int button; // 0 = the cancel key
        int result;
    };
    // The results are written as 1 and 2 instead of the constants, which pins the numbers
    // themselves. Escape must give the same 2 as the No button.
    for (const Case& c : {Case{CQuestionDlg::kYes, 1}, Case{CQuestionDlg::kNo, 2}, Case{0, 2}}) {
        CQuestionDlg dialog(&m_screen);
        dialog.SetTexts("Accept the 3 scanned items?", "Scan Items", "Yes", "No");
        EXPECT_EQ(static_cast<QPushButton*>(dialog.Control(CQuestionDlg::kYes))->text(),
                  QStringLiteral("Yes"));
        EXPECT_EQ(static_cast<QPushButton*>(dialog.Control(CQuestionDlg::kNo))->text(),
                  QStringLiteral("No"));
        // Inside the screen, the whole message above the buttons.
        EXPECT_TRUE(QRect(0, 0, 240, 320).contains(dialog.ScreenRect()));
        // bottom() is the last row inside the rectangle, so a smaller value than the button's y
        // means that the two do not share a row.
        EXPECT_LT(dialog.Control(CTemplateDialog::kTextField)->geometry().bottom(),
                  dialog.Control(CQuestionDlg::kYes)->y());
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        if (c.button == 0) {
            // Sent to the dialog itself, as cancelling does not depend on which button has the
            // focus.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog.Control(c.button), Qt::LeftButton);
        }
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result) << c.button;
    }
}

TEST_F(DialogTest, InstructionDialogCoversTheWorkingAreaWithItsButtonCentred) {
    CInstructionDlg dialog(&m_screen, 240);
    dialog.SetTexts("Handle with care\nKeep upright\nTwo persons", "Instructions", "OK");
    // The height of 269 from y = 25 ends at 294, still within the 320 of the screen.
    EXPECT_EQ(dialog.ScreenRect(), QRect(0, 25, 240, 221 + 48));
    // Centred across the width: (240 - 70) / 2 = 85. The text field covers rows 23 to 219, which
    // leaves 4 free rows above the button at 224.
    EXPECT_EQ(dialog.Control(CTemplateDialog::kOk)->geometry(), QRect(85, 224, 70, 25));
    EXPECT_EQ(dialog.Control(CTemplateDialog::kTextField)->geometry(), QRect(0, 23, 240, 197));
    // The line feeds of the input come back as carriage return and line feed, yet the field must
    // count three lines and not an empty one between each pair.
    EXPECT_EQ(dialog.message(), "Handle with care\r\nKeep upright\r\nTwo persons");
    auto* field = static_cast<QPlainTextEdit*>(dialog.Control(CTemplateDialog::kTextField));
    EXPECT_EQ(field->document()->blockCount(), 3);
    EXPECT_EQ(field->document()->findBlockByNumber(1).text(), QStringLiteral("Keep upright"));
    // IStyleable is not a base of QPlainTextEdit, so dynamic_cast has to find it through the real
    // class of the control.
    EXPECT_EQ(dynamic_cast<IStyleable*>(field)->BackColour(), QColor(0, 0, 255));

    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    SaveShot(dialog, "instruction_dialog.png");
    QTest::mouseClick(dialog.Control(CTemplateDialog::kOk), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
}

// A kiosk has no window manager to draw a caption bar: the caption is the
// dialog's own title strip, and the text, icon and OK button lie inside it.
TEST_F(DialogTest, MessageBoxDrawsItsCaptionAndClosesWithEnter) {
    struct Case {
        std::string text;
        MessageIcon icon;
    };
    // A short text, one that must wrap over several lines and an empty one without an icon, so the
    // layout is tried at both ends.
    const Case cases[] = {
        {"This location must be counted first.", MessageIcon::Information},
        {"The server cannot be reached. Check the network connection of the device and try "
         "again; when it persists, ask the supervisor to check the warehouse service.",
         MessageIcon::Error},
        {"", MessageIcon::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMessageBoxDlg box(&m_screen);
        box.SetTexts(c.text, "Harvo", c.icon);
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
        const QRect inside(QPoint(0, 0), box.size());
        EXPECT_TRUE(QRect(0, 0, 240, 320).contains(box.ScreenRect()));
        auto* caption = static_cast<QLabel*>(box.Control(CMessageBoxDlg::kCaption));
        EXPECT_EQ(caption->text(), QStringLiteral("Harvo"));
        EXPECT_EQ(caption->geometry().top(), 0);
        auto* text = static_cast<QLabel*>(box.Control(CMessageBoxDlg::kText));
        EXPECT_EQ(text->text().toStdString(), c.text);
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // lower label would cut off the last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        for (const int id :
             {CMessageBoxDlg::kCaption, CMessageBoxDlg::kText, CMessageBoxDlg::kOk}) {
            EXPECT_TRUE(inside.contains(box.Control(id)->geometry())) << id;
        }
        EXPECT_FALSE(caption->geometry().intersects(text->geometry()));
        EXPECT_FALSE(text->geometry().intersects(box.Control(CMessageBoxDlg::kOk)->geometry()));
        // The box is not shown yet, so isVisible() would be false in each case. isVisibleTo tells
        // whether the icon would appear once the box does.
        EXPECT_EQ(box.Control(CMessageBoxDlg::kIcon)->isVisibleTo(&box),
                  c.icon != MessageIcon::None);

        QSignalSpy finished(&box, &QDialog::finished);
        box.show();
        if (c.icon == MessageIcon::Error) {
            SaveShot(box, "message_box.png");
        }
        // focusWidget() is null when no child has the focus; the key then goes to the box itself.
        QTest::keyClick(box.focusWidget() != nullptr ? box.focusWidget() : &box, Qt::Key_Return);
        ASSERT_EQ(finished.count(), 1);
        // The result is the id of the OK button.
        EXPECT_EQ(finished.at(0).at(0).toInt(), CMessageBoxDlg::kOk);
    }
}

} // namespace
} // namespace harvo
