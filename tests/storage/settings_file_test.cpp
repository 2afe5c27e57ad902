#include "storage/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "storage/file_helpers.h"
#include "support/small_file_system.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

constexpr char kSettingsFile[] = "\\Program Files\\Harvo\\Harvo.properties";

TEST(SettingsFile, PathReplacesEveryExeAndNeverNamesTheProgramFile) {
    const struct {
        std::string programFile;
        std::string settingsFile;
    } cases[] = {
        {"\\Program Files\\Harvo\\Harvo.exe", "\\Program Files\\Harvo\\Harvo.properties"},
        {"\\exe\\a.exe", "\\properties\\a.properties"},
        {"\\Harvo.EXE", "\\Harvo.EXE.properties"}, // case-sensitive, so no "exe"
        {"\\Harvo", "\\Harvo.properties"},
        {"\\exexe", "\\propertiesxe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsFilePathFor(c.programFile), c.settingsFile) << c.programFile;
    }
    EXPECT_EQ(SettingsFilePath(), kSettingsFile);
}

TEST(SettingsFile, KeyIsFoundAnywhereNotOnlyAtLineStart) {
    const struct {
        std::string text;
        std::string key;
        std::string value;
    } cases[] = {
        {"Language=English\n", "Language=", "English"},
        {"Language=English", "Language=", "English"}, // no final line feed
        {"Language=\nPDA=7\n", "Language=", ""},      // empty value
        {"PDA=7\n", "Language=", ""},                 // missing key
        {"", "PDA=", ""},
        {"HostIP=a=b=c\n", "HostIP=", "a=b=c"},                    // further equals signs kept
        {"Language=Deutsch\r\nPDA=7\r\n", "Language=", "Deutsch"}, // CR LF reads as LF
        {"Language=Deutsch\r", "Language=", "Deutsch"},            // CR at the end too
        {"Language=De\rutsch\n", "Language=", "De\rutsch"},        // only a line end's CR
        {"Language=Deutsch\r\r\n", "Language=", "Deutsch\r"},      // and only one
        {std::string("Language=English\0PDA=7\0", 23), "Language=", "English"}, // NUL ends
        {std::string("Language=English\0PDA=7\0", 23), "PDA=", "7"},
        {"PlantCode=xPDA=9\nPDA=7\n", "PDA=", "9"},     // first occurrence wins
        {"language=x\nLanguage=y\n", "Language=", "y"}, // case-sensitive
        {"PDA=1\nPDA=2\n", "PDA=", "1"},
        {"WarPath= spaced \n", "WarPath=", " spaced "}, // nothing trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsValue(c.text, c.key), c.value) << c.text;
    }
}

TEST(SettingsFile, ReadingCorrectsTheStorageLanguageAndKeyboard) {
    const struct {
        std::string text;
        std::string storageLocation;
        std::string language;
        std::string keyboard;
        std::string port;
    } cases[] = {
        {"Storagelocation=\\\nLanguage=Deutsch\nShowScreenKeyboard=N\nPortNumber=8080\n", "",
         "Deutsch", "N", "8080"},
        {"Storagelocation=\nLanguage=\nShowScreenKeyboard=\n", "", "English", "Y", ""},
        {"Storagelocation=SD Card\n", "SD Card", "English", "Y", ""},
        {"Storagelocation=\\\\\n", "\\\\", "English", "Y", ""}, // only a single backslash
        {"", "", "English", "Y", ""},
        {"Storagelocation=\\\r\nLanguage=English\r\n", "", "English", "Y", ""},
        {"Storagelocation=\r\nLanguage=\r\nShowScreenKeyboard=\r\nPortNumber=80\r\n", "", "English",
         "Y", "80"},
    };
    for (const auto& c : cases) {
        const DeviceSettings settings = ParseDeviceSettings(c.text);
        EXPECT_EQ(settings.storageLocation, c.storageLocation) << c.text;
        EXPECT_EQ(settings.languageName, c.language) << c.text;
        EXPECT_EQ(settings.showScreenKeyboard, c.keyboard) << c.text;
        EXPECT_EQ(settings.portNumber, c.port) << c.text;
    }
}

TEST(SettingsFile, WrittenFileHoldsTheEightLinesInOrderAndReadsBack) {
    test::TempDeviceFolder device;
    WriteSettingsFile("SD Card",
                      "Fran\xC3\xA7"
                      "ais",
                      "Y", "P1", "PDA7", "10.0.0.5", "8080", "zevgenericwebservice");
    EXPECT_EQ(device.readFile(kSettingsFile), "Storagelocation=SD Card\n"
                                              "Language=Fran\xE7"
                                              "ais\n"
                                              "ShowScreenKeyboard=Y\n"
                                              "PlantCode=P1\n"
                                              "PDA=PDA7\n"
                                              "HostIP=10.0.0.5\n"
                                              "PortNumber=8080\n"
                                              "WarPath=zevgenericwebservice\n");

    const DeviceSettings settings = ParseDeviceSettings(ReadWholeFile(kSettingsFile));
    EXPECT_EQ(settings.storageLocation, "SD Card");
    EXPECT_EQ(settings.languageName, "Fran\xC3\xA7"
                                     "ais");
    EXPECT_EQ(settings.pdaCode, "PDA7");
    EXPECT_EQ(settings.warPath, "zevgenericwebservice");

    WriteSettingsFile("\\", "English", "N", "", "", "", "", "");
    EXPECT_EQ(device.readFile(kSettingsFile), "Storagelocation=\\\nLanguage=English\n"
                                              "ShowScreenKeyboard=N\nPlantCode=\nPDA=\n"
                                              "HostIP=\nPortNumber=\nWarPath=\n");
}

TEST(SettingsFile, AFailedWriteLeavesTheOldSettingsAndNoTemporaryFile) {
    test::TempDeviceFolder device;
    // The settings path taken by a folder: the write fails, even for root.
    device.writeFile(std::string(kSettingsFile) + "\\keep", "k");
    WriteSettingsFile("", "English", "Y", "", "", "", "", "");
    EXPECT_TRUE(fs::is_directory(device.hostPath(kSettingsFile)));
    EXPECT_EQ(device.readFile(std::string(kSettingsFile) + "\\keep"), "k");
    EXPECT_EQ(std::distance(fs::directory_iterator(device.hostPath("\\Program Files\\Harvo")),
                            fs::directory_iterator()),
              1);
}

TEST(SettingsFile, DataIsLookedForInMainMemoryFirstThenOnTheCards) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> cards;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing anywhere", {}, {"SD Card"}, ""},
        {"main memory holds data",
         {"\\Harvo_XML\\a.xml", "SD Card\\Harvo_XML\\b.xml"},
         {"SD Card"},
         ""},
        {"only a card holds data", {"SD Card\\Harvo_XML\\b.xml"}, {"SD Card"}, "SD Card"},
        {"upper-case extension", {"SD Card\\Harvo_XML\\B.XML"}, {"SD Card"}, "SD Card"},
        {"the log alone is no data",
         {"\\Harvo_XML\\Log\\x.xml", "SD Card\\Harvo_XML\\x.txt"},
         {"SD Card"},
         ""},
        {"a plain folder is no card", {"Backup\\Harvo_XML\\b.xml"}, {}, ""},
        {"first card with data",
         {"B Card\\Harvo_XML\\b.xml", "C Card\\Harvo_XML\\c.xml"},
         {"A Card", "B Card", "C Card"},
         "B Card"},
    };
    for (const auto& c : cases) {
        test::TempDeviceFolder device;
        for (const auto& card : c.cards) {
            device.addStorageCard(card);
        }
        for (const auto& file : c.files) {
            device.writeFile(file, "<x/>");
        }
        EXPECT_EQ(FindDataStorageCard(), c.expected) << c.what;
    }
}

TEST(SettingsFile, WritingOnAFullOrReadOnlyFolderTellsWhyAndKeepsTheFile) {
    enum class Fault { Full, ReadOnly, NoFolder };
    const struct {
        Fault fault;
        std::errc expected;
    } cases[] = {{Fault::Full, std::errc::no_space_on_device},
                 {Fault::ReadOnly, std::errc::read_only_file_system},
                 {Fault::NoFolder, std::errc::not_a_directory}};
    for (const auto& c : cases) {
        test::TempDeviceFolder device;
        if (c.fault == Fault::NoFolder) {
            // A file where the program folder's parent should be.
            device.writeFile("\\Program Files", "in the way");
            EXPECT_EQ(WriteSettingsFile("", "English", "Y", "P", "D", "h", "1", "w"), c.expected);
            continue;
        }
        test::SmallFileSystem disk(device.hostPath("\\Program Files\\Harvo"), 64);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.problem();
        }
        WriteSettingsFile("", "English", "Y", "P", "D", "h", "1", "w");
        const std::string before = device.readFile(kSettingsFile);
        ASSERT_FALSE(before.empty());
        if (c.fault == Fault::Full) {
            disk.Fill();
        } else {
            ASSERT_TRUE(disk.SetReadOnly(true));
        }
        EXPECT_EQ(WriteSettingsFile("", "Nederlands", "N", "P2", "D2", "h2", "2", "w2"),
                  c.expected);
        EXPECT_EQ(device.readFile(kSettingsFile), before);
    }
}

} // namespace
} // namespace harvo
