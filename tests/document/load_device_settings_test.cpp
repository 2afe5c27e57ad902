/*
 * Runs LoadDeviceSettings against a temporary device folder and compares both sides of it: the
 * values that end up in the document and the files and folders left on the device. An existing
 * settings file is read and left alone, a missing one is created, and a changed language skips the
 * load altogether. Each test sets up files and cards first, because the load looks for them when
 * it is called.
 */
#include "shell/document/load_device_settings.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "shell/document/harvo_doc.h"
#include "storage/settings_file.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

using test::TempDeviceFolder;

// Gathers the text settings of a document in one value, so a single comparison covers them all and
// a failure shows them side by side.
struct Loaded {
    std::string storageLocation, languageName, showScreenKeyboard, plantCode, pdaCode, hostIP,
        portNumber, warPath;
    friend bool operator==(const Loaded&, const Loaded&) = default;
};

// GoogleTest finds this operator through the namespace of Loaded and uses it to print both sides
// of a failed comparison.
std::ostream& operator<<(std::ostream& out, const Loaded& l) {
    return out << "{" << l.storageLocation << "|" << l.languageName << "|" << l.showScreenKeyboard
               << "|" << l.plantCode << "|" << l.pdaCode << "|" << l.hostIP << "|" << l.portNumber
               << "|" << l.warPath << "}";
}

// The braces fill Loaded by position, and its members are all strings, so an order that differs
// from the declaration would still compile and mix up the settings.
Loaded LoadedOf(const CHarvoDoc& doc) {
    return {doc.storageLocation, doc.languageName, doc.showScreenKeyboard, doc.plantCode,
            doc.pdaCode,         doc.hostIP,       doc.portNumber,         doc.warPath};
}

TEST(LoadDeviceSettings, ReadsTheFileWithTheCorrectionsOfReadingAndLeavesItAsItWas) {
    struct Case {
        const char* name;
        std::string file;
        Loaded expected;
    };
    // The row with NUL separators passes its length, 40, because a plain literal would end at the
    // first NUL: 19 + 1 characters for the language, 12 + 1 for the plant code and 6 + 1 for the
    // device. A backslash as storage location is read as an empty string, which stands for main
    // memory.
    const Case cases[] = {
        {"complete file",
         "Storagelocation=\\\nLanguage=Nederlands\nShowScreenKeyboard=N\nPlantCode=P1\n"
         "PDA=D7\nHostIP=10.0.0.5\nPortNumber=8080\nWarPath=zevgenericwebservice\n",
         {"", "Nederlands", "N", "P1", "D7", "10.0.0.5", "8080", "zevgenericwebservice"}},
        {"empty values take the defaults",
         "Storagelocation=\nLanguage=\nShowScreenKeyboard=\nPlantCode=\nPDA=\nHostIP=\n"
         "PortNumber=\nWarPath=\n",
         {"", "English", "Y", "", "", "", "", ""}},
        {"missing keys take the defaults",
         "PlantCode=P1\n",
         {"", "English", "Y", "P1", "", "", "", ""}},
        {"a storage card",
         "Storagelocation=SD Card\n",
         {"SD Card", "English", "Y", "", "", "", "", ""}},
        {"CR LF line ends read like LF",
         "Storagelocation=\\\r\nLanguage=Nederlands\r\nShowScreenKeyboard=N\r\nPlantCode=P1\r\n"
         "PDA=D7\r\nHostIP=10.0.0.5\r\nPortNumber=8080\r\nWarPath=zevgenericwebservice\r\n",
         {"", "Nederlands", "N", "P1", "D7", "10.0.0.5", "8080", "zevgenericwebservice"}},
        {"NUL-separated values",
         std::string("Language=Nederlands\0PlantCode=P1\0PDA=D7\0", 40),
         {"", "Nederlands", "Y", "P1", "D7", "", "", ""}},
        {"a key inside another value is none",
         "PlantCode=xPDA=D1\nPDA=D2\n",
         {"", "English", "Y", "xPDA=D1", "D2", "", "", ""}},
        {"a plant code holding the device key changes no device",
         "PlantCode=XPDA=HH99\n",
         {"", "English", "Y", "XPDA=HH99", "", "", "", ""}},
        {"empty file", "", {"", "English", "Y", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDeviceFolder device;
        device.writeFile(SettingsFilePath(), c.file);
        // The card a row names has to be on the device before the load runs.
        if (!c.expected.storageLocation.empty()) {
            device.addStorageCard(c.expected.storageLocation);
        }
        CHarvoDoc doc;
        // A leftover value shows that the load overwrites: rows without a plant code expect an
        // empty one, not "stale".
        doc.plantCode = "stale";

        LoadDeviceSettings(doc);

        EXPECT_EQ(LoadedOf(doc), c.expected);
        // Defaults that were filled in and line ends that were accepted must not be written back,
        // so the file is compared byte for byte.
        EXPECT_EQ(device.readFile(SettingsFilePath()), c.file);
        const std::string card = c.expected.storageLocation;
        // With no card the path is "\Harvo_XML\Log"; with the card "SD Card" it is "\SD
        // Card\Harvo_XML\Log".
        EXPECT_TRUE(device.exists((card.empty() ? "" : "\\" + card) + "\\Harvo_XML\\Log"));
    }
}

TEST(LoadDeviceSettings, AMissingFileIsCreatedWithTheDefaultsThatTheRunThenUses) {
    TempDeviceFolder device;
    CHarvoDoc doc;
    doc.hostIP = "stale";

    LoadDeviceSettings(doc);

    EXPECT_EQ(device.readFile(SettingsFilePath()),
              "Storagelocation=\\\nLanguage=English\nShowScreenKeyboard=N\nPlantCode=\nPDA=\n"
              "HostIP=\nPortNumber=\nWarPath=\nAudibleCues=Y\nCueVolume=60\n");
    // The keyboard as the file says: a settings screen opened now shows it
    // off, and its save keeps the file's "N".
    EXPECT_EQ(LoadedOf(doc), (Loaded{"", "English", "N", "", "", "", "", ""}));
    // The cue settings are not part of Loaded, so they are checked on their own.
    EXPECT_TRUE(doc.cuesOn);
    EXPECT_EQ(doc.cueVolume, kDefaultCueVolume);
    EXPECT_TRUE(device.exists("\\Harvo_XML\\Log"));

    // The next start reads the file as written.
    LoadDeviceSettings(doc);
    // "N" comes from the file here; a file without a value for this key would give "Y".
    EXPECT_EQ(doc.showScreenKeyboard, "N");
}

TEST(LoadDeviceSettings, AMissingFileNamesTheStorageCardThatHoldsTheData) {
    TempDeviceFolder device;
    device.addStorageCard("SD Card");
    // This data file is what makes the card the storage location; its presence counts here, not
    // its content.
    device.writeFile("\\SD Card\\Harvo_XML\\ErrDownload.xml", "<x/>");
    CHarvoDoc doc;

    LoadDeviceSettings(doc);

    EXPECT_EQ(doc.storageLocation, "SD Card");
    EXPECT_EQ(SettingsValue(device.readFile(SettingsFilePath()), "Storagelocation="), "SD Card");
    EXPECT_TRUE(device.exists("\\SD Card\\Harvo_XML\\Log"));
    // Main memory keeps the request and answer logs, so its log folder is made
    // too; it holds no data file, so the card stays the storage location.
    EXPECT_TRUE(device.exists("\\Harvo_XML\\Log"));
    // Without the settings file the second load has to choose a location again, this time with the
    // log folder of the first load already in main memory.
    std::filesystem::remove(device.hostPath(SettingsFilePath()));
    CHarvoDoc again;
    LoadDeviceSettings(again);
    EXPECT_EQ(again.storageLocation, "SD Card");
}

// Both places hold the same data file, so only the order of preference decides. Main memory is an
// empty string in the document but a backslash in the file.
TEST(LoadDeviceSettings, DataInMainMemoryWinsOverAStorageCard) {
    TempDeviceFolder device;
    device.writeFile("\\Harvo_XML\\ErrDownload.xml", "<x/>");
    device.addStorageCard("SD Card");
    device.writeFile("\\SD Card\\Harvo_XML\\ErrDownload.xml", "<x/>");
    CHarvoDoc doc;

    LoadDeviceSettings(doc);

    EXPECT_EQ(doc.storageLocation, "");
    EXPECT_EQ(SettingsValue(device.readFile(SettingsFilePath()), "Storagelocation="), "\\");
}

TEST(LoadDeviceSettings, AChangedLanguageKeepsTheValuesInMemoryAndTouchesNoFile) {
    TempDeviceFolder device;
    CHarvoDoc doc;
    // This flag alone makes the load return without reading or creating anything, and it is still
    // set afterwards.
    doc.languageChanged = true;
    doc.languageName = "Nederlands";

    LoadDeviceSettings(doc);

    EXPECT_TRUE(doc.languageChanged);
    EXPECT_EQ(doc.languageName, "Nederlands");
    EXPECT_FALSE(device.exists(SettingsFilePath()));
    EXPECT_FALSE(device.exists("\\Harvo_XML"));
}

} // namespace
} // namespace harvo
