/*
 * Tests how the device settings are found, parsed, written and corrected. The pure functions get
 * literal text from tables of cases, while the file tests work in a TempDeviceFolder, where
 * kSettingsFile is the device path and hostPath gives the same place for the host's file calls.
 * WriteSettingsFile returns an error code that is false on success; reading goes through
 * ReadWholeFile and then ParseDeviceSettings. Some tests compare inode numbers, because a replaced
 * file and one left alone can hold the same bytes.
 */
#include "storage/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "storage/file_helpers.h"
#include "support/small_file_system.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

constexpr char kSettingsFile[] = "\\Program Files\\Harvo\\Harvo.properties";

// Each lower-case "exe" becomes "properties", folder names included, and a path without one gets
// ".properties" at its end, so the result differs from the program's path either way. In "\\exexe"
// the search goes on behind the replaced part: the remaining "xe" is no match and stays.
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

// The key is passed with its equals sign, and the value runs from there to the next line feed, NUL
// or the end of the text. A missing key and an empty value both give an empty string, so a caller
// can't tell them apart. Where a key stands twice, the first one counts.
TEST(SettingsFile, KeyIsFoundOnlyAtTheStartOfALine) {
    const struct {
        // The rows with a NUL give their length, 16 + 1 + 5 + 1 = 23 bytes, because a string built
        // from the bare literal would end at the first NUL and lose the PDA entry.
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
        {"PlantCode=xPDA=9\nPDA=7\n", "PDA=", "7"}, // inside a value it is no key
        {"PlantCode=XPDA=HH99\n", "PDA=", ""},
        {"HostIP=h\n PDA=7\n", "PDA=", ""},             // nor after a blank
        {"language=x\nLanguage=y\n", "Language=", "y"}, // case-sensitive
        {"PDA=1\nPDA=2\n", "PDA=", "1"},
        {"WarPath= spaced \n", "WarPath=", " spaced "}, // nothing trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsValue(c.text, c.key), c.value) << c.text;
    }
}

// Of the four fields compared, three are corrected: a lone backslash as storage location becomes
// empty, an empty language becomes English and an empty keyboard setting becomes Y. An empty port
// stays empty. In the CR LF rows the CR has to go before these checks, or a backslash followed by
// CR would not count as a lone one.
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

TEST(SettingsFile, WrittenFileHoldsTheLinesInOrderAndReadsBack) {
    test::TempDeviceFolder device;
    // The name is split into two literals because a hex escape takes in every hex digit that
    // follows: the "a" of "ais" would otherwise be read as part of \xA7.
    WriteSettingsFile("SD Card",
                      "Fran\xC3\xA7"
                      "ais",
                      "Y", "P1", "PDA7", "10.0.0.5", "8080", "zevgenericwebservice", "N", "35");
    // The UTF-8 pair C3 A7 is stored as the single byte E7, as in Windows-1252. ReadWholeFile and
    // ParseDeviceSettings together have to undo this, so that the language reads back as C3 A7.
    EXPECT_EQ(device.readFile(kSettingsFile), "Storagelocation=SD Card\n"
                                              "Language=Fran\xE7"
                                              "ais\n"
                                              "ShowScreenKeyboard=Y\n"
                                              "PlantCode=P1\n"
                                              "PDA=PDA7\n"
                                              "HostIP=10.0.0.5\n"
                                              "PortNumber=8080\n"
                                              "WarPath=zevgenericwebservice\n"
                                              "AudibleCues=N\n"
                                              "CueVolume=35\n");

    const DeviceSettings settings = ParseDeviceSettings(ReadWholeFile(kSettingsFile));
    EXPECT_EQ(settings.storageLocation, "SD Card");
    EXPECT_EQ(settings.languageName, "Fran\xC3\xA7"
                                     "ais");
    EXPECT_EQ(settings.pdaCode, "PDA7");
    EXPECT_EQ(settings.warPath, "zevgenericwebservice");
    EXPECT_EQ(settings.audibleCues, "N");
    EXPECT_EQ(settings.cueVolume, "35");

    // The backslash is written as given; it turns into an empty location only when the file is
    // parsed. Empty values still get their line, so the file has the same ten keys.
    WriteSettingsFile("\\", "English", "N", "", "", "", "", "", "Y", "60");
    EXPECT_EQ(device.readFile(kSettingsFile), "Storagelocation=\\\nLanguage=English\n"
                                              "ShowScreenKeyboard=N\nPlantCode=\nPDA=\n"
                                              "HostIP=\nPortNumber=\nWarPath=\n"
                                              "AudibleCues=Y\nCueVolume=60\n");
}

TEST(SettingsFile, AFifoOrFolderInTheSettingsFilesPlaceReadsAsNoFileAndIsReplaced) {
    // A FIFO without a writer blocked the open for ever, before any window.
    const struct {
        const char* what;
        void (*make)(const fs::path&);
    } cases[] = {
        {"FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& path) { fs::create_directory(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDeviceFolder device;
        const fs::path path = device.hostPath(kSettingsFile);
        fs::create_directories(path.parent_path());
        c.make(path);
        EXPECT_EQ(ReadWholeFile(kSettingsFile), "");
        const std::error_code written =
            WriteSettingsFile("", "English", "Y", "P1", "PDA7", "h", "1", "w", "Y", "60");
        // Looks at what is there after the write: the FIFO has become a regular file by then, so
        // only the folder case takes this branch and expects an error.
        if (fs::is_directory(path)) {
            EXPECT_TRUE(written); // a folder is not replaced by a file
        } else {
            EXPECT_FALSE(written) << written.message();
            EXPECT_TRUE(fs::is_regular_file(path));
            EXPECT_EQ(ParseDeviceSettings(ReadWholeFile(kSettingsFile)).pdaCode, "PDA7");
        }
    }
}

TEST(SettingsFile, UnchangedSettingsLeaveTheFileAloneAndChangedOnesReplaceIt) {
    test::TempDeviceFolder device;
    const auto write = [](std::string_view host) {
        WriteSettingsFile("", "English", "Y", "DEMO", "HH01", host, "8080", "", "Y", "60");
    };
    // A replaced file is a new inode; one left alone keeps its own.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(device.hostPath(kSettingsFile).c_str(), &info) == 0 ? info.st_ino : 0;
    };
    write("10.0.0.1");
    const auto first = inode();
    // Zero means that stat failed, and two failed calls would compare as equal below.
    ASSERT_NE(first, 0u);
    write("10.0.0.1");
    EXPECT_EQ(inode(), first) << "the same text must not replace the file";
    // The new address is as long as the old one, so the file size alone can't show the change.
    write("10.0.0.2");
    EXPECT_NE(inode(), first);
    EXPECT_NE(device.readFile(kSettingsFile).find("HostIP=10.0.0.2\n"), std::string::npos);
}

TEST(SettingsFile, AFileAnotherProgramChangedIsNoticedWhenTheSameSettingsAreWrittenAgain) {
    // What happens to the file between two writes of the same settings. Of inode, size and
    // modification time, Replaced changes only the inode, EditedInPlace only the time and Resized
    // only the size, so a writer that compared fewer than these three would take one of them for
    // its own unchanged file. Touched changes the time but not the text, so there the file is to
    // be kept.
    enum class Change { Replaced, EditedInPlace, Resized, Deleted, Touched };
    const struct {
        const char* what;
        Change change;
        // Whether the file keeps its inode, where that tells anything (a
        // deleted file's inode may be given to the new one).
        std::optional<bool> keepsInode;
    } cases[] = {
        {"replaced by another file of the same size", Change::Replaced, std::nullopt},
        {"edited in place, same size, other time", Change::EditedInPlace, false},
        {"grown in place, same time", Change::Resized, false},
        {"deleted", Change::Deleted, std::nullopt},
        {"only its time changed", Change::Touched, true},
    };
    for (const auto& c : cases) {
        test::TempDeviceFolder device;
        const auto write = [] {
            return WriteSettingsFile("", "English", "Y", "DEMO", "HH01", "10.0.0.1", "8080", "",
                                     "Y", "60");
        };
        ASSERT_FALSE(write());
        const std::string written = device.readFile(kSettingsFile);
        const fs::path host = device.hostPath(kSettingsFile);
        struct stat before {};
        ASSERT_EQ(::stat(host.c_str(), &before), 0);
        std::string other = written;
        // Both addresses have 8 characters, so the changed text keeps the size of the written one.
        other.replace(other.find("10.0.0.1"), 8, "10.0.0.9");
        // Times are set explicitly: two writes within one clock tick of the
        // file system would otherwise share one.
        const auto setTime = [&](time_t seconds) {
            // UTIME_OMIT leaves the access time alone. The nanoseconds come from the first write,
            // so passing its own second puts back exactly its time.
            const timespec times[2] = {{0, UTIME_OMIT}, {seconds, before.st_mtim.tv_nsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
        };
        switch (c.change) {
        case Change::Replaced:
            device.writeFile("\\Program Files\\Harvo\\other", other);
            fs::rename(device.hostPath("\\Program Files\\Harvo\\other"), host);
            setTime(before.st_mtim.tv_sec);
            break;
        case Change::EditedInPlace:
            // Opening for input and output doesn't cut the file, so its inode stays. The stream is
            // a temporary that writes and closes at the end of this statement; had it lived on, a
            // later flush would undo the time set next.
            std::ofstream(host, std::ios::in | std::ios::out | std::ios::binary) << other;
            setTime(before.st_mtim.tv_sec - 10);
            break;
        case Change::Resized:
            std::ofstream(host, std::ios::app | std::ios::binary) << "Extra=1\n";
            setTime(before.st_mtim.tv_sec);
            break;
        case Change::Deleted:
            fs::remove(host);
            break;
        case Change::Touched:
            // The text is unchanged, so the different time must lead to another look at the
            // content and not to a new file.
            setTime(before.st_mtim.tv_sec - 10);
            break;
        }
        EXPECT_FALSE(write()) << c.what;
        EXPECT_EQ(device.readFile(kSettingsFile), written) << c.what;
        struct stat after {};
        ASSERT_EQ(::stat(host.c_str(), &after), 0);
        if (c.keepsInode) {
            EXPECT_EQ(after.st_ino == before.st_ino, *c.keepsInode) << c.what;
        }
        // What was written again is known: a third write leaves it alone.
        ASSERT_FALSE(write());
        struct stat third {};
        ASSERT_EQ(::stat(host.c_str(), &third), 0);
        EXPECT_EQ(third.st_ino, after.st_ino) << c.what;
    }
}

TEST(SettingsFile, AFailedWriteLeavesTheOldSettingsAndNoTemporaryFile) {
    test::TempDeviceFolder device;
    // The settings path taken by a folder: the write fails, even for root.
    device.writeFile(std::string(kSettingsFile) + "\\keep", "k");
    WriteSettingsFile("", "English", "Y", "", "", "", "", "", "Y", "60");
    EXPECT_TRUE(fs::is_directory(device.hostPath(kSettingsFile)));
    EXPECT_EQ(device.readFile(std::string(kSettingsFile) + "\\keep"), "k");
    // The one entry is the folder at the settings path; a temporary file left behind would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(device.hostPath("\\Program Files\\Harvo")),
                            fs::directory_iterator()),
              1);
}

// FindDataStorageCard gives the name of a card, or an empty string both when main memory holds
// data and when nothing does. Data means an XML file directly in Harvo_XML, its extension in lower
// or upper case; one in the Log folder below doesn't count.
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
            EXPECT_EQ(WriteSettingsFile("", "English", "Y", "P", "D", "h", "1", "w", "Y", "60"),
                      c.expected);
            continue;
        }
        // Mounted over the program folder, so that the full or read-only disk is a real one. It is
        // declared after the device folder that holds it and is therefore destroyed first.
        test::SmallFileSystem disk(device.hostPath("\\Program Files\\Harvo"), 64);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.problem();
        }
        WriteSettingsFile("", "English", "Y", "P", "D", "h", "1", "w", "Y", "60");
        const std::string before = device.readFile(kSettingsFile);
        // An empty text here would let the last comparison pass even if there was no file to keep.
        ASSERT_FALSE(before.empty());
        if (c.fault == Fault::Full) {
            disk.Fill();
        } else {
            ASSERT_TRUE(disk.SetReadOnly(true));
        }
        // The values differ from the first write on purpose: unchanged settings leave the file
        // alone and would return no error.
        EXPECT_EQ(WriteSettingsFile("", "Nederlands", "N", "P2", "D2", "h2", "2", "w2", "N", "10"),
                  c.expected);
        EXPECT_EQ(device.readFile(kSettingsFile), before);
    }
}

TEST(SettingsFile, AFileWithoutTheCueKeysReadsAsCuesOnAtTheDefaultVolume) {
    // Both cue keys are missing. ParseDeviceSettings hands the cue fields on as text, and CuesOn
    // and CueVolume turn them into a switch and a number, so the defaults have to hold through
    // both steps.
    const DeviceSettings old = ParseDeviceSettings(
        "Storagelocation=\\\nLanguage=English\nShowScreenKeyboard=N\nPlantCode=P\nPDA=D\n"
        "HostIP=h\nPortNumber=1\nWarPath=w\n");
    EXPECT_EQ(old.warPath, "w");
    EXPECT_TRUE(CuesOn(old.audibleCues));
    EXPECT_EQ(CueVolume(old.cueVolume), kDefaultCueVolume);

    const DeviceSettings off =
        ParseDeviceSettings("WarPath=w\r\nAudibleCues=N\r\nCueVolume=25\r\n");
    EXPECT_FALSE(CuesOn(off.audibleCues));
    EXPECT_EQ(CueVolume(off.cueVolume), 25);
}

// The whole text must be a number: "50%" and " 50" give the default and not 50. A number outside 0
// to 100 is set to the nearer end, so 101 gives 100 and -3 gives 0. The 20-digit values don't fit
// in 64 bits, and there the sign decides between 100 and 0.
TEST(SettingsFile, ACueVolumeOutsideItsRangeOrNoNumberIsCorrected) {
    const struct {
        std::string_view text;
        int volume;
    } cases[] = {
        {"0", 0},
        {"100", 100},
        {"101", 100},
        {"-3", 0},
        {"99999999999999999999", 100},
        {"-99999999999999999999", 0},
        {"", kDefaultCueVolume},
        {"loud", kDefaultCueVolume},
        {"50%", kDefaultCueVolume},
        {" 50", kDefaultCueVolume},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CueVolume(c.text), c.volume) << c.text;
    }
}

} // namespace
} // namespace harvo
