#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage/translation_table.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

// Every label key the program looks up or the server answers with. A key
// missing from a language shows as "<key> Not Translated !" on the device.
constexpr std::string_view kProgramKeys[] = {
    // Labels and captions.
    "lblAreaCode",
    "lblAudibleCues",
    "lblCancel",
    "lblCheckBoxKeyActive",
    "lblConSucces",
    "lblConfirmCountedQty",
    "lblConfirmQtyNonUnique",
    "lblConnect",
    "lblCueVolume",
    "lblCountedQty",
    "lblCurrentLocation",
    "lblCustomPath",
    "lblDataStorage",
    "lblDifference",
    "lblDone",
    "lblGeneralStock",
    "lblGoToLocation",
    "lblGrade",
    "lblHelp",
    "lblHostIP",
    "lblImportDate",
    "lblLang",
    "lblLicensBy",
    "lblLicensTo",
    "lblLocations",
    "lblMainMemory",
    "lblMoveQty",
    "lblMoveStock",
    "lblNo",
    "lblNonUnique",
    "lblOK",
    "lblPDACode",
    "lblPassword",
    "lblPickListNumber",
    "lblPickQty",
    "lblPicked",
    "lblPlantCode",
    "lblPortNr",
    "lblProd",
    "lblProductSizeGrade",
    "lblProducts",
    "lblQty",
    "lblRelatedTo",
    "lblScanIDCode",
    "lblScanLocation",
    "lblScanUniqueItemToMove",
    "lblScanUniqueItemToVerify",
    "lblScannedQty",
    "lblSelectLocation",
    "lblSelectNewLocation",
    "lblSize",
    "lblSourceLocation",
    "lblStartPicking",
    "lblStdPath",
    "lblStockCount",
    "lblStockRoom",
    "lblStockRoomArea",
    "lblSystem",
    "lblSystemQty",
    "lblTSettings",
    "lblTitleStartScreen",
    "lblToDo",
    "lblTotal",
    "lblUnique",
    "lblUser",
    "lblVersion",
    "lblYes",
    "lblZEVHO",
    // Menu and soft-key items.
    "miActions",
    "miApp",
    "miBack",
    "miCancel",
    "miExit",
    "miHarvo",
    "miHelp",
    "miInfo",
    "miInstructions",
    "miOk",
    "miSave",
    "miSettings",
    "miStart",
    "miTest",
    // Messages, network errors included.
    "msgAddressNotAvail",
    "msgAnswerLostSendAgain",
    "msgAnswerUnreadable",
    "msgAnswerUnreadableNotLogged",
    "msgConfirmShortPick",
    "msgConnected",
    "msgCountedQtyInRange",
    "msgErrDiskFull",
    "msgErrInt",
    "msgErrInt20",
    "msgErrInt60",
    "msgErrIntHTTP",
    "msgErrIntNotDefined",
    "msgErrNoAccess",
    "msgErrPass",
    "msgErrReadOnly",
    "msgErrWriteFailed",
    "msgErrZEVInt20",
    "msgErrorTitle",
    "msgHaveAllUIBeenScanned",
    "msgIntErr12003",
    "msgIntErr12006",
    "msgIntErr12008",
    "msgIntErr12010_1",
    "msgIntErr12011",
    "msgIntErr12012",
    "msgIntErr12013",
    "msgIntErr12014",
    "msgIntErr12015",
    "msgIntErr12016",
    "msgIntErr12017",
    "msgIntErr12018",
    "msgIntErr12019",
    "msgIntErr12029",
    "msgIntErr12031",
    "msgIntErr12163",
    "msgIntErrConectionEnd",
    "msgIntErrReq",
    "msgIntError12001",
    "msgInternalErr",
    "msgInvalidIPWS",
    "msgLanguageFileMissing",
    "msgLocationMustBeCountedFirst",
    "msgNoItemsCanBeMoved",
    "msgNoItemsHaveBeenRegistered",
    "msgPasswordFileDamaged",
    "msgPleaseWait",
    "msgPortInvalid",
    "msgProbeNotRecognised",
    "msgProcessRequest",
    "msgQtyInRange",
    "msgQtyMoveGreaterThatSystem",
    "msgReduceCountByOne",
    "msgRequestProcessedSuccessfully",
    "msgServiceFoundByRequest",
    "msgServerNameInv",
    "msgSettingsNotSaved",
    "msgTimeOut",
    "msgTryAgain",
    "msgURLInvalid",
    "msgUniqueIDInRange",
    "msgUniqueItemAlreadyAccepted",
    // Titles inside texts.
    "titleEmblems",
    "titleModifications",
    // Server answers.
    "ErrInvalidUser",
    "ErrServerDown",
    "ErrServerDown1",
    "HRVO001",
    "HRVO010",
    "HRVO011",
    "HRVO012",
    "HRVO013",
    "HRVO014",
    "HRVO020",
    "HRVO021",
    "HRVO022",
    "HRVO028",
    "HRVO029",
    "HRVO030",
    "HRVO040",
    "HRVO041",
    "HRVO042",
    "HRVO043",
    "HRVO044",
};

constexpr std::string_view kLanguages[] = {"English", "Nederlands"};

// The folders whose code may look a label key up; tests are left out, as they
// use keys of their own on purpose.
constexpr std::string_view kCodeFolders[] = {"shell",   "storage",  "transport", "messages",
                                             "screens", "controls", "server",    "wire"};

fs::path SourceDir() {
    const char* dir = std::getenv("HARVO_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path();
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Qt strings name widgets (object names), never label keys: the table is looked
// up with plain narrow literals.
bool IsQtString(std::string_view source, std::size_t open) {
    static constexpr std::string_view kWrappers[] = {"QStringLiteral(", "QLatin1String(",
                                                     "QLatin1StringView(", "setObjectName("};
    if (open > 0 && IsKeyCharacter(source[open - 1])) {
        return true; // u"", L"", u8"" and the like
    }
    std::size_t end = open;
    while (end > 0 && source[end - 1] == ' ') {
        --end;
    }
    const std::string_view before = source.substr(0, end);
    for (const std::string_view wrapper : kWrappers) {
        if (before.ends_with(wrapper)) {
            return true;
        }
    }
    return false;
}

// The string literals of a source text that have the form of a label key: a
// prefix the keys use, then an upper-case letter or a digit, then key
// characters only.
std::set<std::string> KeyLiterals(std::string_view source) {
    static constexpr std::string_view kPrefixes[] = {"lbl", "msg", "mi", "title", "Err", "HRVO"};
    std::set<std::string> keys;
    for (std::size_t open = source.find('"'); open != std::string_view::npos;
         open = source.find('"', open + 1)) {
        std::size_t end = open + 1;
        while (end < source.size() && IsKeyCharacter(source[end])) {
            ++end;
        }
        if (end >= source.size() || source[end] != '"') {
            continue;
        }
        const std::string_view literal = source.substr(open + 1, end - open - 1);
        if (IsQtString(source, open)) {
            open = end;
            continue;
        }
        for (const std::string_view prefix : kPrefixes) {
            if (literal.size() > prefix.size() && literal.starts_with(prefix)) {
                const char next = literal[prefix.size()];
                if ((next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9')) {
                    keys.emplace(literal);
                }
            }
        }
        open = end;
    }
    return keys;
}

// Loads each shipped file through the program's own loader from a device
// program folder, as the client does after installing them.
class TranslationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SourceDir().empty()) << "HARVO_SOURCE_DIR is not set";
        for (const std::string_view language : kLanguages) {
            const std::string name = "ZEVHO_" + std::string(language) + ".txt";
            const std::string bytes = ReadBytes(SourceDir() / "resources" / "translations" / name);
            m_device.writeFile("\\Program Files\\Harvo\\" + name, bytes);
            m_raw.push_back(bytes);
            m_tables.emplace_back();
            m_loaded.push_back(LoadTranslationFile(m_tables.back(), TranslationFilePath(language)));
        }
    }

    test::TempDeviceFolder m_device;
    std::vector<std::string> m_raw;
    std::vector<TranslationTable> m_tables;
    std::vector<bool> m_loaded;
};

TEST_F(TranslationFiles, EveryShippedLanguageIsListedAndLoads) {
    EXPECT_EQ(ListLanguages(), (std::vector<std::string>{"English", "Nederlands"}));
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        EXPECT_TRUE(m_loaded[i]) << kLanguages[i];
        EXPECT_FALSE(m_tables[i].isEmpty()) << kLanguages[i];
    }
}

TEST_F(TranslationFiles, EveryLineIsOneWholeEntry) {
    // The loader joins a line without "=" to the next one and drops a last line
    // without a line feed, so a slip in a file would silently lose a key.
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        const std::string& raw = m_raw[i];
        ASSERT_FALSE(raw.empty()) << kLanguages[i];
        EXPECT_EQ(raw.back(), '\n') << kLanguages[i];
        EXPECT_EQ(raw.find('\r'), std::string::npos) << kLanguages[i] << " has CR LF line ends";
        std::size_t lines = 0;
        for (std::size_t start = 0; start < raw.size(); start = raw.find('\n', start) + 1) {
            const std::string_view line =
                std::string_view(raw).substr(start, raw.find('\n', start) - start);
            ++lines;
            const std::size_t equals = line.find('=');
            ASSERT_NE(equals, std::string_view::npos) << kLanguages[i] << ": " << line;
            ASSERT_GT(equals, 0u) << kLanguages[i] << ": " << line;
            for (const char c : line.substr(0, equals)) {
                EXPECT_TRUE(IsKeyCharacter(c)) << kLanguages[i] << ": " << line;
            }
            EXPECT_GT(line.size(), equals + 1) << kLanguages[i] << " has an empty text: " << line;
        }
        EXPECT_EQ(m_tables[i].size(), lines) << kLanguages[i];
    }
}

TEST_F(TranslationFiles, AllLanguagesHoldTheSameKeysOnceEach) {
    std::vector<std::set<std::string>> keySets;
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        std::set<std::string> keys;
        for (const CLanguage& entry : m_tables[i].entries()) {
            EXPECT_TRUE(keys.insert(entry.key).second) << kLanguages[i] << " repeats " << entry.key;
        }
        keySets.push_back(std::move(keys));
    }
    EXPECT_EQ(keySets[0], keySets[1]);
}

TEST_F(TranslationFiles, EveryKeyOfTheProgramIsTranslated) {
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        for (const std::string_view key : kProgramKeys) {
            EXPECT_NE(m_tables[i].find(key), nullptr) << kLanguages[i] << " lacks " << key;
        }
    }
}

TEST_F(TranslationFiles, EveryKeyInTheSourceCodeIsTranslated) {
    for (const std::string_view folder : kCodeFolders) {
        const fs::path dir = SourceDir() / folder;
        std::error_code error;
        for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& path = it->path();
            if (path.extension() != ".cpp" && path.extension() != ".h") {
                continue;
            }
            for (const std::string& key : KeyLiterals(ReadBytes(path))) {
                for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
                    EXPECT_NE(m_tables[i].find(key), nullptr)
                        << kLanguages[i] << " lacks " << key << ", used in " << path;
                }
            }
        }
    }
}

TEST_F(TranslationFiles, FilesAreWindows1252) {
    // Saved as UTF-8 by mistake, "ë" would read back as two characters.
    EXPECT_EQ(Translate(m_tables[1], "msgIntErrConectionEnd"),
              "De verbinding met de server is be\xC3\xAB"
              "indigd.");
    EXPECT_EQ(Translate(m_tables[0], "lblLicensTo"), "Licensed To:");
}

} // namespace
} // namespace harvo
