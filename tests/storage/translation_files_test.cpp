#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage/translation_table.h"
#include "support/shipped_languages.h"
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

// The numbers, the command and the ends of a text that a translation must keep:
// a limit the program checks, what the program appends after a colon or a
// space.
std::vector<std::string> FixedParts(std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] >= '0' && text[at] <= '9') {
            const std::size_t end = text.find_first_not_of("0123456789", at);
            parts.emplace_back(text.substr(at, end - at));
            at = end == std::string_view::npos ? text.size() : end;
        } else {
            ++at;
        }
    }
    for (const std::string_view fixed : {"A-Z", "a-z", "harvo --set-settings-password"}) {
        if (text.find(fixed) != std::string_view::npos) {
            parts.emplace_back(fixed);
        }
    }
    return parts;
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
        kLanguages = test::ShippedLanguages(SourceDir());
        for (const std::string& language : kLanguages) {
            const std::string name = "ZEVHO_" + std::string(language) + ".txt";
            const std::string bytes = ReadBytes(SourceDir() / "resources" / "translations" / name);
            m_device.writeFile("\\Program Files\\Harvo\\" + name, bytes);
            m_raw.push_back(bytes);
            m_tables.emplace_back();
            m_loaded.push_back(LoadTranslationFile(m_tables.back(), TranslationFilePath(language)));
        }
    }

    const TranslationTable& Table(std::string_view language) const {
        const auto at = std::find(kLanguages.begin(), kLanguages.end(), language);
        return m_tables.at(static_cast<std::size_t>(at - kLanguages.begin()));
    }

    std::vector<std::string> kLanguages;
    test::TempDeviceFolder m_device;
    std::vector<std::string> m_raw;
    std::vector<TranslationTable> m_tables;
    std::vector<bool> m_loaded;
};

TEST_F(TranslationFiles, EveryShippedLanguageIsListedAndLoads) {
    EXPECT_EQ(ListLanguages(), kLanguages);
    for (const std::string_view language : {"Deutsch", "English", "Espa\xC3\xB1ol",
                                            "Fran\xC3\xA7"
                                            "ais",
                                            "Nederlands", "Polski"}) {
        EXPECT_NE(std::find(kLanguages.begin(), kLanguages.end(), language), kLanguages.end())
            << language;
    }
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        EXPECT_TRUE(m_loaded[i]) << kLanguages[i];
        EXPECT_FALSE(m_tables[i].isEmpty()) << kLanguages[i];
    }
}

TEST_F(TranslationFiles, EveryLineIsOneWholeEntry) {
    // The loader joins a line without "=" to the next one and drops a last line
    // without a line feed, so a slip in a file would silently lose a key.
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        // A UTF-8 file's byte order mark stands before its first key.
        std::string raw = m_raw[i];
        if (raw.starts_with("\xEF\xBB\xBF")) {
            raw.erase(0, 3);
        }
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

TEST_F(TranslationFiles, EveryLanguageHoldsEveryEnglishKeyOnce) {
    std::vector<std::set<std::string>> keySets;
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        std::set<std::string> keys;
        for (const CLanguage& entry : m_tables[i].entries()) {
            EXPECT_TRUE(keys.insert(entry.key).second) << kLanguages[i] << " repeats " << entry.key;
        }
        keySets.push_back(std::move(keys));
    }
    const auto english = std::find(kLanguages.begin(), kLanguages.end(), "English");
    ASSERT_NE(english, kLanguages.end());
    const std::set<std::string>& englishKeys =
        keySets[static_cast<std::size_t>(english - kLanguages.begin())];
    // A translation may run ahead of English by a key that a change of the
    // program brings (a key nobody looks up shows nowhere), but never lacks one.
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        for (const std::string& key : englishKeys) {
            EXPECT_TRUE(keySets[i].contains(key)) << kLanguages[i] << " lacks " << key;
        }
    }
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

TEST_F(TranslationFiles, EveryLetterReadsBackAsWritten) {
    // Windows-1252 files, and the Polish one in UTF-8 behind its byte order
    // mark: saved in the wrong one, "\xC3\xAB" would read back as two
    // characters and "\xC5\x82" as a question mark.
    struct Case {
        std::string_view language;
        std::string_view key;
        std::string_view text;
    };
    const Case cases[] = {
        {"English", "lblLicensTo", "Licensed To:"},
        {"Nederlands", "msgIntErrConectionEnd",
         "De verbinding met de server is be\xC3\xAB"
         "indigd."},
        {"Deutsch", "lblSize",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {"Fran\xC3\xA7"
         "ais",
         "lblDifference",
         "\xC3\x89"
         "cart"},
        {"Espa\xC3\xB1ol", "lblYes", "S\xC3\xAD"},
        {"Polski", "msgErrorTitle",
         "B\xC5\x82\xC4\x85"
         "d"},
        {"Polski", "lblSelectNewLocation", "Wybierz now\xC4\x85 lokalizacj\xC4\x99"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Translate(Table(c.language), c.key), c.text) << c.language << " " << c.key;
    }
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        for (const CLanguage& entry : m_tables[i].entries()) {
            EXPECT_EQ(entry.text.find("\xEF\xBF\xBD"), std::string::npos)
                << kLanguages[i] << " " << entry.key << " is not UTF-8";
        }
    }
}

TEST_F(TranslationFiles, TranslationsKeepTheEnglishNumbersCommandsAndEnds) {
    const TranslationTable& english = Table("English");
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        for (const CLanguage& entry : english.entries()) {
            const std::string* text = m_tables[i].find(entry.key);
            ASSERT_NE(text, nullptr) << kLanguages[i] << " lacks " << entry.key;
            for (const std::string& part : FixedParts(entry.text)) {
                EXPECT_NE(text->find(part), std::string::npos)
                    << kLanguages[i] << " " << entry.key << " lacks \"" << part << "\"";
            }
            // The program appends a value after a closing colon; a closing space
            // keeps the words apart where a text is joined to the next.
            for (const char end : {':', ' '}) {
                if (entry.text.back() == end) {
                    EXPECT_EQ(text->back(), end) << kLanguages[i] << " " << entry.key;
                }
            }
        }
    }
}

} // namespace
} // namespace harvo
