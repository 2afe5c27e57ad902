/*
 * Shows the dialogs on a small parent window that plays the device screen and lets a LayoutAudit
 * measure each of them, once per shipped language. SetUp places that window, builds the audit from
 * its global position and loads the language's texts. Each test then fills dialogs with those
 * texts and passes them to Look, which shows, checks and closes one dialog at a time. The audit
 * gathers its findings over the whole test, so a test must end with ExpectNoFindings, or nothing
 * that Look found would fail it.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/gui_test_app.h"
#include "layout/layout_audit.h"
#include "screens/instruction_dlg.h"
#include "screens/message_box_dlg.h"
#include "screens/message_dlg.h"
#include "screens/password_dlg.h"
#include "screens/question_dlg.h"
#include "shell/frame/about_dlg.h"
#include "storage/translation_table.h"
#include "support/shipped_languages.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

using test::LayoutAudit;

// Binary mode keeps the bytes and line ends as they are on disk. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text of the given length made of words, as a server's long message is.
std::string LongMessage(std::size_t length) {
    std::string text;
    while (text.size() < length) {
        text += "The stock line could not be booked. ";
    }
    // The sentence has 36 characters, so 720 is exactly 20 of them, while 16000 takes 445 (16020
    // characters) and is cut inside the last one.
    text.resize(length);
    return text;
}

// Every dialog of the program on a 240 by 320 device screen, with every text
// of one language's translation file that it shows, and the longest texts a
// server sends.
class DialogsLayout : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_screen.setFixedSize(240, 320);
        m_screen.move(100, 50);
        m_screen.show();
        // The window must be on the screen before its global position is read below. A failed
        // assertion here also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_screen));
        m_audit = LayoutAudit(QRect(m_screen.mapToGlobal(QPoint(0, 0)), QSize(240, 320)));
        const std::string name = GetParam();
        // Puts the language's file from the source tree into the temporary device folder, so that
        // the program's own loading code reads it below.
        m_device.writeFile(
            "\\Program Files\\Harvo\\ZEVHO_" + name + ".txt",
            ReadFile(test::SourceDir() + "/resources/translations/ZEVHO_" + name + ".txt"));
        ASSERT_TRUE(LoadTranslationFile(m_language, TranslationFilePath(name)));
    }

    std::string Translated(const char* key) const { return Translate(m_language, key); }

    // The program's messages and the refusals a server answers with, which
    // are shown in the same boxes.
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const CLanguage& entry : m_language.entries()) {
            // The three prefixes begin with different letters, so a key matches at most one and no
            // entry is added twice.
            for (const std::string_view prefix : {"msg", "Err", "HRVO"}) {
                if (entry.key.starts_with(prefix)) {
                    texts.push_back(entry.text);
                }
            }
        }
        return texts;
    }

    // Shows the dialog, looks at it and closes it; with a name, it is kept
    // as a picture too.
    void Look(QDialog& dialog, const std::string& what, const std::string& picture = {}) {
        // Events are processed after showing so that pending layout work is done before the audit
        // reads any geometry.
        dialog.show();
        QCoreApplication::processEvents();
        // Only this dialog is audited; m_screen, which is visible as well, is not.
        m_audit.CheckWindow(dialog, std::string(GetParam()) + " " + what,
                            LayoutAudit::Overlaps::Checked);
        if (!picture.empty()) {
            const QString dir =
                QString::fromStdString(test::BinaryDir()) + QStringLiteral("/screenshots");
            QDir().mkpath(dir);
            test::Snapshot(dialog).save(dir + QStringLiteral("/layout_dialog_%1_%2.png")
                                                  .arg(QString::fromStdString(GetParam()),
                                                       QString::fromStdString(picture)));
        }
        dialog.reject();
    }

    // Prints the whole report on failure, so one run names the problems of all dialogs the test
    // has looked at.
    void ExpectNoFindings() { EXPECT_TRUE(m_audit.findings().empty()) << m_audit.Report(); }

    // Members are built in this order and destroyed in reverse. A QWidget needs the application
    // object, so the guard stays ahead of m_screen.
    test::AppGuard m_app;
    QWidget m_screen;
    test::TempDeviceFolder m_device;
    TranslationTable m_language;
    // An empty rectangle contains no window, so the audit is of use only after SetUp has replaced
    // it.
    LayoutAudit m_audit{QRect()};
};

// Besides the layout, this checks the box's own decision to scroll: translated texts must fit
// without it, and the three added texts must not.
TEST_P(DialogsLayout, MessageBoxesWrapEveryTextAndKeepTheirButtonInView) {
    struct Case {
        std::string text;
        bool scrolls;
    };
    std::vector<Case> cases;
    for (const std::string& text : MessageTexts()) {
        cases.push_back({text, false});
    }
    // A server's long message, a very long one and one word wider than the
    // screen scroll; the translated ones do not.
    cases.push_back({LongMessage(720), true});
    cases.push_back({LongMessage(16000), true});
    // Without a space there is nowhere to wrap between words, so this text tests the width rather
    // than the number of lines.
    cases.push_back({std::string(300, 'X'), true});
    for (const auto& [text, scrolls] : cases) {
        for (const MessageIcon icon : {MessageIcon::None, MessageIcon::Error}) {
            CMessageBoxDlg box(&m_screen);
            box.SetTexts(text, Translated("msgErrorTitle"), icon);
            EXPECT_EQ(box.scrolls(), scrolls) << text.substr(0, 30);
            // Only the scrolling texts with the error icon are kept as pictures, named after their
            // lengths: 720, 16000 and 300.
            Look(box, "message box \"" + text.substr(0, 30) + "\"",
                 scrolls && icon == MessageIcon::Error ? std::to_string(text.size()) : "");
        }
    }
    ExpectNoFindings();
}

// Texts with a question mark stand for the questions the program asks; the long message is added
// to them although it has none.
TEST_P(DialogsLayout, QuestionsShowTheirWholeTextAboveTheirButtons) {
    std::vector<std::string> texts;
    for (const std::string& text : MessageTexts()) {
        if (text.find('?') != std::string::npos) {
            texts.push_back(text);
        }
    }
    // Without any question the loop would test the long message alone and still pass.
    ASSERT_FALSE(texts.empty());
    texts.push_back(LongMessage(720));
    for (const std::string& text : texts) {
        CQuestionDlg question(&m_screen);
        question.SetTexts(text, Translated("lblZEVHO"), Translated("lblYes"), Translated("lblNo"));
        Look(question, "question \"" + text.substr(0, 30) + "\"",
             "question_" + std::to_string(text.size()));
    }
    ExpectNoFindings();
}

TEST_P(DialogsLayout, SmallDialogsFitTheScreen) {
    // The same dialog is tried with one line and with a second line below it.
    for (const std::string& text :
         {Translated("msgProcessRequest"),
          Translated("msgProcessRequest") + "\n" + Translated("msgPleaseWait")}) {
        CMessageDlg message(&m_screen);
        message.SetTexts(Translated("lblZEVHO"), text);
        Look(message, "self-closing message");
    }

    CInstructionDlg instructions(&m_screen, 240);
    instructions.SetTexts("Pack the jackets in pairs and put the delivery note on top of the box "
                          "before it goes to the dock.\nLine two of the instructions.",
                          Translated("miInstructions") + " " + Translated("lblGeneralStock"),
                          Translated("lblOK"));
    Look(instructions, "instructions");

    PasswordPrompt prompt;
    prompt.title = Translated("titleEnterPassword");
    prompt.passwordLabel = Translated("lblPassword");
    prompt.okText = Translated("lblOK");
    prompt.cancelText = Translated("lblCancel");
    CPasswordDlg password(&m_screen, prompt, nullptr);
    Look(password, "password", "password");

    CAboutDlg about(&m_screen);
    about.SetTexts(Translated("lblZEVHO"), Translated("lblVersion"));
    Look(about, "about", "about");
    ExpectNoFindings();
}

// Each shipped language becomes one instance of every test above, and the generator turns the
// language into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, DialogsLayout,
                         ::testing::ValuesIn(test::ShippedLanguages(test::SourceDir())),
                         [](const auto& info) { return test::LanguageTestName(info.param); });

} // namespace
} // namespace harvo
