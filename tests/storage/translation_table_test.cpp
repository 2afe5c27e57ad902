/*
 * Pins down how translation files are found, parsed and looked up, and what happens when one is
 * missing or incomplete. The tests write files into a temporary device folder, turn a language
 * name into a device path, load that path into a table and compare the entries or single texts.
 * Loading into a table that already holds entries changes nothing, so tests that load several
 * files use a new table for each, except where that rule is itself the subject. Listing the
 * languages and falling back to English build on the same files.
 */
#include "storage/translation_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

// A fresh device folder with an empty program folder for each test.
class TranslationTables : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(programFolder()); }

    fs::path programFolder() const { return m_device.hostPath("\\Program Files\\Harvo"); }

    // Writes the bytes unchanged: translation files are Windows-1252.
    void writeBytes(std::string_view devicePath, std::string_view bytes) const {
        m_device.writeFile(devicePath, bytes);
    }

    void writeLanguage(std::string_view language, std::string_view bytes) const {
        writeBytes("\\Program Files\\Harvo\\ZEVHO_" + std::string(language) + ".txt", bytes);
    }

    test::TempDeviceFolder m_device;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the entries into plain pairs in table order, so one comparison checks keys, texts, order
// and duplicates together.
Entries EntriesOf(const TranslationTable& table) {
    Entries entries;
    for (const CLanguage& entry : table.entries()) {
        entries.emplace_back(entry.key, entry.text);
    }
    return entries;
}

TEST_F(TranslationTables, FileLinesBecomeEntriesAsTheParsingRulesSay) {
    struct Case {
        const char* what;
        std::string bytes;
        bool loaded;
        Entries entries;
    };
    // In "junk\nb=2\nc=3\n" the first key stops at its line feed, but its text starts after the
    // next =, so junk gets 2, b disappears and c is read normally. A text counts only once its
    // line feed is found, which is why "a=1\nb=2" yields just a.
    const Case cases[] = {
        {"two lines", "a=1\nb=2\n", true, {{"a", "1"}, {"b", "2"}}},
        {"empty file", "", false, {}},
        {"CR LF line ends keep the carriage return in the text",
         "a=1\r\nb=2\r\n",
         true,
         {{"a", "1\r"}, {"b", "2\r"}}},
        {"last line without a line feed is lost", "a=1\nb=2", true, {{"a", "1"}}},
        {"a single line without a line feed loads nothing", "a=1", true, {}},
        {"no = at all", "just words\n", true, {}},
        {"a line without = takes the next line's text",
         "junk\nb=2\nc=3\n",
         true,
         {{"junk", "2"}, {"c", "3"}}},
        {"an empty line takes the next line's text", "a=1\n\nb=2\n", true, {{"a", "1"}, {"", "2"}}},
        {"further = belong to the text", "a=x=y\n", true, {{"a", "x=y"}}},
        {"an empty text", "a=\nb=2\n", true, {{"a", ""}, {"b", "2"}}},
        {"spaces next to = are kept", "a = b \n", true, {{"a ", " b "}}},
        {"duplicates stay in file order", "k=1\nk=2\n", true, {{"k", "1"}, {"k", "2"}}},
        {"Windows-1252 bytes read as their characters",
         "a=caf\xE9 \x80\n",
         true,
         {{"a", "caf\xC3\xA9 \xE2\x82\xAC"}}},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file. The table has to be new each time, since a filled
        // one would keep the entries of the previous case.
        writeLanguage("Test", c.bytes);
        TranslationTable table;
        // The answer does not tell whether entries came out: "a=1" without a line feed answers
        // true with an empty table, while a file of zero bytes answers false.
        EXPECT_EQ(LoadTranslationFile(table, TranslationFilePath("Test")), c.loaded) << c.what;
        EXPECT_EQ(EntriesOf(table), c.entries) << c.what;
    }
}

TEST_F(TranslationTables, MissingFileLeavesTheTableEmptyAndEveryTextBlank) {
    TranslationTable table;
    EXPECT_FALSE(LoadTranslationFile(table, TranslationFilePath("Klingon")));
    EXPECT_TRUE(table.isEmpty());
    // An empty table answers with a blank text. On a table with entries, an unknown key gets the
    // "Not Translated !" marker instead.
    EXPECT_EQ(Translate(table, "lblOK"), "");
}

TEST_F(TranslationTables, AFilledTableIsNeverReloaded) {
    writeLanguage("English", "lblOK=OK\n");
    // The different text and the extra key lblNo would both show up in the entries if the second
    // load replaced or extended the table.
    writeLanguage("Nederlands", "lblOK=Goed\nlblNo=Nee\n");
    TranslationTable table;
    ASSERT_TRUE(LoadTranslationFile(table, TranslationFilePath("English")));

    EXPECT_TRUE(LoadTranslationFile(table, TranslationFilePath("Nederlands")));
    // On a filled table the result is true even for a path without a file, because the entries
    // already there stay in use.
    EXPECT_TRUE(LoadTranslationFile(table, TranslationFilePath("Missing")));
    EXPECT_EQ(EntriesOf(table), (Entries{{"lblOK", "OK"}}));
}

TEST_F(TranslationTables, TranslateFindsTheFirstEntryOfTheExactKey) {
    // lblOK comes twice to show that the first entry wins. The key "lblSpace " keeps its trailing
    // space, so lblSpace without it is unknown.
    writeLanguage("Test", "lblOK=OK\nlblok=lower\nlblOK=second\nlblEmpty=\nlblSpace =x\n");
    TranslationTable table;
    ASSERT_TRUE(LoadTranslationFile(table, TranslationFilePath("Test")));

    // lblEmpty is found and its text is blank, whereas an unknown key returns itself followed by
    // the marker. The empty key therefore yields the marker alone, with its leading space.
    const std::pair<std::string, std::string> cases[] = {
        {"lblOK", "OK"},
        {"lblok", "lower"},
        {"LBLOK", "LBLOK Not Translated !"},
        {"lblEmpty", ""},
        {"lblSpace", "lblSpace Not Translated !"},
        {"lblSpace ", "x"},
        {"", " Not Translated !"},
        {"lblOK\n", "lblOK\n Not Translated !"},
    };
    for (const auto& [key, text] : cases) {
        EXPECT_EQ(Translate(table, key), text) << key;
    }
}

// A key resolves to its first entry, so a lookup that survived clear() would still answer "old" or
// point at an entry that is gone.
TEST_F(TranslationTables, ClearingTheTableForgetsTheFirstEntries) {
    TranslationTable table;
    table.append({"k", "old"});
    table.clear();
    table.append({"k", "new"});
    EXPECT_EQ(Translate(table, "k"), "new");
}

// The name goes in as given: spaces and letter case are kept, and an empty name still yields a
// path.
TEST_F(TranslationTables, FilePathIsTheLanguageNameInTheProgramFolder) {
    EXPECT_EQ(TranslationFilePath("English"), "\\Program Files\\Harvo\\ZEVHO_English.txt");
    EXPECT_EQ(TranslationFilePath(" english "), "\\Program Files\\Harvo\\ZEVHO_ english .txt");
    EXPECT_EQ(TranslationFilePath(""), "\\Program Files\\Harvo\\ZEVHO_.txt");
}

TEST_F(TranslationTables, ALanguageNameThatLeavesTheProgramFolderLoadsNothing) {
    // A file the name could reach, one folder up, through a folder that exists.
    fs::create_directories(programFolder() / "ZEVHO_x");
    // The first name would expand to ZEVHO_x/../../secret.txt: into ZEVHO_x, back to Harvo, up to
    // Program Files and on to this file. With no file there, a load would fail anyway and prove
    // nothing about the name check.
    writeBytes("\\Program Files\\secret.txt", "lblOK=leaked\n");
    // The length 9 keeps the NUL and the dot behind it in the last name. Without it the string
    // would end at English, which is an accepted name.
    const std::string names[] = {"x/../../secret", "x\\..\\..\\secret",         "/etc/passwd", "..",
                                 "..\\secret",     std::string("English\0.", 9)};
    for (const std::string& name : names) {
        // Refusal shows as an empty path, and loading that path has to fail and leave the table
        // empty, so callers may pass the result straight on.
        EXPECT_EQ(TranslationFilePath(name), "") << name;
        TranslationTable table;
        EXPECT_FALSE(LoadTranslationFile(table, TranslationFilePath(name))) << name;
        EXPECT_TRUE(table.isEmpty()) << name;
    }
}

TEST_F(TranslationTables, ListLanguagesNamesEveryTranslationFileOfTheProgramFolder) {
    writeLanguage("Nederlands", "a=b\n");
    writeLanguage("English", "a=b\n");
    writeLanguage("ZEVHO_Twice", "a=b\n");
    writeLanguage("", "a=b\n");
    // This entry and the ones below it each miss a condition for being listed: the lower-case .txt
    // ending, the ZEVHO_ start, the program folder itself, or being a file and not a folder.
    writeBytes("\\Program Files\\Harvo\\ZEVHO_Upper.TXT", "a=b\n");
    writeBytes("\\Program Files\\Harvo\\Harvo.properties", "a=b\n");
    writeBytes("\\Program Files\\Harvo\\xZEVHO_Inner.txt", "a=b\n");
    writeBytes("\\Program Files\\ZEVHO_Elsewhere.txt", "a=b\n");
    fs::create_directories(programFolder() / "ZEVHO_Folder.txt");

    // The names come back sorted, not in the order of writing. ZEVHO_ZEVHO_Twice.txt appears as
    // Twice, and a file with nothing after the prefix as the empty name.
    EXPECT_EQ(ListLanguages(), (std::vector<std::string>{"", "English", "Nederlands", "Twice"}));
}

TEST_F(TranslationTables, ListLanguagesOfAMissingProgramFolderIsEmpty) {
    fs::remove_all(programFolder());
    EXPECT_TRUE(ListLanguages().empty());
}

TEST_F(TranslationTables, AListedLanguageLoadsUnderItsName) {
    // The literal is split because a hex escape takes every hex digit that follows, so the "a" of
    // "ais" would become part of \xA7.
    writeLanguage("Fran\xC3\xA7"
                  "ais",
                  "lblOK=D'accord\n");
    const std::vector<std::string> languages = ListLanguages();
    // Stops the test here if the list is empty, since front() on an empty vector is undefined.
    ASSERT_EQ(languages.size(), 1u);
    TranslationTable table;
    EXPECT_TRUE(LoadTranslationFile(table, TranslationFilePath(languages.front())));
    EXPECT_EQ(Translate(table, "lblOK"), "D'accord");
}

TEST_F(TranslationTables, AFileBehindAByteOrderMarkIsUtf8AndOthersStayWindows1252) {
    // Polish needs letters Windows-1252 lacks, so its file is UTF-8 and says
    // so with the mark; the mark is no part of the first key.
    writeLanguage("Polski", "\xEF\xBB\xBFmsgErrorTitle=B\xC5\x82\xC4\x85"
                            "d\nlblSize=Rozmiar\n");
    writeLanguage("Deutsch", "lblSize=Gr\xF6\xDF"
                             "e\n");
    TranslationTable polish;
    ASSERT_TRUE(LoadTranslationFile(polish, TranslationFilePath("Polski")));
    // The UTF-8 letters come through unchanged. Reading them as Windows-1252 would turn each of
    // their bytes into a character of its own.
    EXPECT_EQ(EntriesOf(polish), (Entries{{"msgErrorTitle", "B\xC5\x82\xC4\x85"
                                                            "d"},
                                          {"lblSize", "Rozmiar"}}));
    TranslationTable german;
    ASSERT_TRUE(LoadTranslationFile(german, TranslationFilePath("Deutsch")));
    // The single bytes F6 and DF of the file come back as the UTF-8 pairs C3 B6 and C3 9F.
    EXPECT_EQ(Translate(german, "lblSize"), "Gr\xC3\xB6\xC3\x9F"
                                            "e");
}

TEST_F(TranslationTables, ALanguageTheSettingsFileCannotHoldIsNotOffered) {
    // The settings file keeps the chosen name in Windows-1252: "\xC4\x8C" would
    // come back as "?" and name no file; a name that is not UTF-8 would not
    // come back at all.
    writeLanguage("Fran\xC3\xA7"
                  "ais",
                  "a=b\n");
    writeLanguage("Espa\xC3\xB1ol", "a=b\n");
    // One letter is enough to drop a name: C5 A1 has a place in Windows-1252, C4 8C has none.
    writeLanguage("\xC4\x8C"
                  "e\xC5\xA1tina",
                  "a=b\n");
    writeLanguage("Fran\xE7"
                  "ais",
                  "a=b\n");
    EXPECT_EQ(ListLanguages(), (std::vector<std::string>{"Espa\xC3\xB1ol", "Fran\xC3\xA7"
                                                                           "ais"}));
}

TEST_F(TranslationTables, AMissingEmptyOrIncompleteLanguageFallsBackToEnglishAndSaysSo) {
    const std::string english = "lblOK=OK\nlblNo=No\nlblTitleStartScreen=Start Screen\n";
    // A gap holds the file name, whether the file was unusable, and how many English keys it
    // failed to supply. A file with two of the three keys gives 1 and takes the title from
    // English; an unusable one gives 3. The NUL-separated file has no line feed, so no entry is
    // read and it counts as unusable although it has content.
    const struct {
        const char* name;
        std::string language;
        std::optional<std::string> file; // nothing: no file
        std::string ok;
        std::string title;
        std::optional<LanguageGap> gap;
    } cases[] = {
        {"whole file", "Nederlands", "lblOK=Goed\nlblNo=Nee\nlblTitleStartScreen=Start\n", "Goed",
         "Start", std::nullopt},
        {"a key added in a new version", "Nederlands", "lblOK=Goed\nlblNo=Nee\n", "Goed",
         "Start Screen", LanguageGap{"ZEVHO_Nederlands.txt", false, 1}},
        {"unknown language", "Klingon", std::nullopt, "OK", "Start Screen",
         LanguageGap{"ZEVHO_Klingon.txt", true, 3}},
        {"empty file", "Nederlands", "", "OK", "Start Screen",
         LanguageGap{"ZEVHO_Nederlands.txt", true, 3}},
        {"NUL-separated file", "Nederlands", std::string("lblOK=Goed\0lblNo=Nee\0", 21), "OK",
         "Start Screen", LanguageGap{"ZEVHO_Nederlands.txt", true, 3}},
        {"English whole", "English", std::nullopt, "OK", "Start Screen", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDeviceFolder device;
        fs::create_directories(device.hostPath("\\Program Files\\Harvo"));
        device.writeFile("\\Program Files\\Harvo\\ZEVHO_English.txt", english);
        // An empty string still writes a file of zero bytes; only nullopt leaves the file out.
        if (c.file) {
            device.writeFile("\\Program Files\\Harvo\\ZEVHO_" + c.language + ".txt", *c.file);
        }
        TranslationTable table;
        const std::optional<LanguageGap> gap = LoadLanguage(table, c.language);
        // Both sides must agree before c.gap is dereferenced below.
        ASSERT_EQ(gap.has_value(), c.gap.has_value());
        if (gap) {
            EXPECT_EQ(gap->fileName, c.gap->fileName);
            EXPECT_EQ(gap->fileUnusable, c.gap->fileUnusable);
            EXPECT_EQ(gap->missingKeys, c.gap->missingKeys);
        }
        EXPECT_EQ(Translate(table, "lblOK"), c.ok);
        EXPECT_EQ(Translate(table, "lblTitleStartScreen"), c.title);
        EXPECT_EQ(Translate(table, "lblNone"), "lblNone Not Translated !");

        // Once per run: the next load changes nothing and says nothing.
        EXPECT_FALSE(LoadLanguage(table, "English").has_value());
        // Still the text of the first load: in the Nederlands cases with a usable file it stays
        // Goed, although English was requested last.
        EXPECT_EQ(Translate(table, "lblOK"), c.ok);
    }
}

// English has nothing further to fall back on, so its own missing file is reported, and the table
// stays empty.
TEST_F(TranslationTables, WithoutAnyFileTheGapIsToldAndTextsStayBlank) {
    TranslationTable table;
    const std::optional<LanguageGap> gap = LoadLanguage(table, "English");
    ASSERT_TRUE(gap.has_value());
    EXPECT_EQ(gap->fileName, "ZEVHO_English.txt");
    EXPECT_TRUE(gap->fileUnusable);
    EXPECT_EQ(Translate(table, "lblOK"), "");
}

} // namespace
} // namespace harvo
