// The client started on hostile or outdated local files: settings written
// with CR LF line ends, a language without a file, an empty or an old
// translation file, a damaged password file. Each gives a working English
// interface and says once what is wrong.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/frame_fixture.h"
#include "gui/gui_test_app.h"
#include "screens/form_view.h"
#include "screens/harvo_form_view.h"
#include "screens/screen_factory.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/frame/main_frame.h"
#include "shell/switch/settings_password_check.h"
#include "storage/activity_log.h"
#include "storage/code_page.h"
#include "storage/device_folder.h"
#include "storage/settings_file.h"
#include "storage/translation_table.h"
#include "support/fake_message_runner.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;
using Kind = test::ScriptedDialogHost::Kind;

constexpr char kProgramFolder[] = "\\Program Files\\Harvo\\";
constexpr char kSettingsFile[] = "\\Program Files\\Harvo\\Harvo.properties";
constexpr int kStartScreen = ToIndex(ScreenNumber::Start);
constexpr int kSettingsScreen = ToIndex(ScreenNumber::Settings);

std::string CrLfSettings(const std::string& language) {
    return "Storagelocation=\\\r\nLanguage=" + language +
           "\r\nShowScreenKeyboard=N\r\nPlantCode=DEMO\r\nPDA=HH01\r\nHostIP=127.0.0.1\r\n"
           "PortNumber=8080\r\nWarPath=zevgenericwebservice\r\n";
}

class LocalFilesTest : public test::FrameFixture<> {
protected:
    // Starts the client as the program does: the device folder is prepared
    // with the installed translations, then the frame shows the start screen.
    void Start() {
        PrepareDeviceFolder(fs::path(test::SourceDir()) / "resources" / "translations");
        StartFrame(CreateHarvoScreen, CheckSettingsPassword, Window::AsStarted);
        ASSERT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    }

    std::string ActivityLog() { return m_device.readFile(ActivityLogPath("")); }
};

TEST_F(LocalFilesTest, SettingsWithCrLfLineEndsGiveTheEnglishInterfaceAndCleanValues) {
    m_device.writeFile(kSettingsFile, CrLfSettings("English"));
    Start();
    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Start Screen"));
    EXPECT_EQ(m_doc.languageName, "English");
    EXPECT_EQ(m_doc.hostIP, "127.0.0.1");
    EXPECT_EQ(m_doc.warPath, "zevgenericwebservice");
    EXPECT_EQ(Text(CFormView::kStatusStrip), QString()) << "nothing to say";
    EXPECT_EQ(ActivityLog(), "");
    // The file is read, not rewritten.
    EXPECT_EQ(m_device.readFile(kSettingsFile), CrLfSettings("English"));
}

TEST_F(LocalFilesTest, ALanguageWithoutAUsableFileShowsEnglishAndSaysWhichFileOnce) {
    const struct {
        const char* name;
        std::string language;
        const char* file; // nullptr: no file
    } cases[] = {
        {"unknown language", "Klingon", nullptr},
        {"empty file", "Cymraeg", ""},
        {"NUL-separated file", "Cymraeg", "lblOK=OK\0"},
        // Kept in the settings file and the log as Windows-1252.
        {"empty file of a name beyond ASCII", "Catal\xC3\xA0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDeviceFolder device;
        CHarvoDoc doc;
        test::ScriptedDialogHost dialogs;
        const std::string fileName = "ZEVHO_" + c.language + ".txt";
        device.writeFile(kSettingsFile, Utf8ToWindows1252(CrLfSettings(c.language)));
        if (c.file != nullptr) {
            device.writeFile(kProgramFolder + fileName, c.file);
        }
        PrepareDeviceFolder(fs::path(test::SourceDir()) / "resources" / "translations");
        CMainFrame frame(doc, m_runner, dialogs, CreateHarvoScreen, CheckSettingsPassword);
        ASSERT_TRUE(frame.Start());
        const auto label = [&frame](int id) {
            return frame.currentScreen()->ControlAs<QLabel>(id)->text();
        };
        EXPECT_EQ(label(CFormView::kTitleLabel), QStringLiteral("Start Screen"));
        EXPECT_EQ(label(CHarvoFormView::kVersionCaption), QStringLiteral("Version:"));
        EXPECT_EQ(
            label(CFormView::kStatusStrip),
            QString::fromStdString("English is shown for the texts missing from " + fileName));
        const std::string line =
            Utf8ToWindows1252("HarvoFormView.Error loading translation file " + fileName +
                              ": missing or empty, English shown instead date/time : ");
        EXPECT_EQ(device.readFile(ActivityLogPath("")).rfind(line, 0), 0u)
            << device.readFile(ActivityLogPath(""));
        EXPECT_TRUE(dialogs.calls().empty()) << "no error box";

        // Said once: coming back to the start screen adds nothing.
        frame.currentScreen()->Activate();
        const std::string log = device.readFile(ActivityLogPath(""));
        EXPECT_EQ(log.find(line, 1), std::string::npos) << log;
    }
}

TEST_F(LocalFilesTest, NoTemporaryFileOfAnInterruptedSaveSurvivesAStart) {
    // What a save killed in the middle left: a temporary file of a process
    // that has ended, beside the settings file and among the logs.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const std::string suffix = ".tmp-" + std::to_string(ended) + "-0-0a1b2c3d";
    m_device.writeFile(kSettingsFile, CrLfSettings("English"));
    m_device.writeFile(std::string(kProgramFolder) + ".Harvo.properties" + suffix, "Langu");
    m_device.writeFile("\\Harvo_XML\\Log\\.SettingsRequest.xml" + suffix, "<Sett");
    Start();
    EXPECT_FALSE(m_device.exists(std::string(kProgramFolder) + ".Harvo.properties" + suffix));
    EXPECT_FALSE(m_device.exists("\\Harvo_XML\\Log\\.SettingsRequest.xml" + suffix));
    EXPECT_EQ(m_device.readFile(kSettingsFile), CrLfSettings("English"));
}

TEST_F(LocalFilesTest, AnUpgradeRefreshesTheTranslationsAndKeepsAnAddedLanguage) {
    // The device holds the English file of an older version without the start
    // screen's title, and a language of its own that only it has.
    m_device.writeFile(std::string(kProgramFolder) + "ZEVHO_English.txt", "lblVersion=Version:\n");
    m_device.writeFile(std::string(kProgramFolder) + "ZEVHO_Cymraeg.txt", "lblVersion=Version\n");
    m_device.writeFile(kSettingsFile, CrLfSettings("English"));
    Start();
    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Start Screen"));
    EXPECT_EQ(m_device.readFile(std::string(kProgramFolder) + "ZEVHO_Cymraeg.txt"),
              "lblVersion=Version\n");
    const std::vector<std::string> languages = ListLanguages();
    EXPECT_NE(std::find(languages.begin(), languages.end(), "Cymraeg"), languages.end());
    EXPECT_NE(std::find(languages.begin(), languages.end(), "English"), languages.end());
}

TEST_F(LocalFilesTest, AnOldLanguageFileShowsEnglishForTheTextsItLacks) {
    m_device.writeFile(kSettingsFile, CrLfSettings("Cymraeg"));
    m_device.writeFile(std::string(kProgramFolder) + "ZEVHO_Cymraeg.txt", "lblVersion=Fassung:\n");
    Start();
    EXPECT_EQ(Text(CHarvoFormView::kVersionCaption), QStringLiteral("Fassung:"));
    EXPECT_EQ(Text(CFormView::kTitleLabel), QStringLiteral("Start Screen"));
    EXPECT_EQ(Text(CFormView::kStatusStrip),
              QStringLiteral("English is shown for the texts missing from ZEVHO_Cymraeg.txt"));
    EXPECT_NE(ActivityLog().find("ZEVHO_Cymraeg.txt: "), std::string::npos);
    EXPECT_NE(ActivityLog().find(" texts missing, English shown instead"), std::string::npos);
}

TEST_F(LocalFilesTest, ADamagedPasswordFileSaysHowToSetThePasswordAgain) {
    m_device.writeFile(kSettingsFile, CrLfSettings("English"));
    m_device.writeFile(std::string(kProgramFolder) + "Harvo.password", "$argon2id$v=19$m=6553");
    Start();
    m_dialogs.EnterPasswords({"386"});
    m_frame->SendCommand(NavigationCommand::kOpenSettings);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kStartScreen);
    const auto boxes = m_dialogs.CallsOf(Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The password file is damaged. Set the password again with "
                             "harvo --set-settings-password.");

    // Deleting the file restores the default.
    fs::remove(m_device.hostPath(std::string(kProgramFolder) + "Harvo.password"));
    m_dialogs.EnterPasswords({"386"});
    m_frame->SendCommand(NavigationCommand::kOpenSettings);
    EXPECT_EQ(m_frame->CurrentSoftKeySet(), kSettingsScreen);
}

} // namespace
} // namespace harvo
