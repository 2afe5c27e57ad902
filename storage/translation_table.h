#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/language.h"

namespace harvo {

// The texts of one language by label key, in the order of the lines of its
// translation file. Duplicate keys stay in the list and a lookup finds the
// first. The table owns its entries; it never reads a file itself.
class TranslationTable final {
public:
    const std::vector<CLanguage>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }

    void append(CLanguage entry);
    // Destroys the entries and the fallback.
    void clear();

    // The table of the fallback language (English), asked for the keys this
    // table lacks; nothing until set.
    void setFallback(std::shared_ptr<const TranslationTable> fallback);
    const TranslationTable* fallback() const { return m_fallback.get(); }

    // Whether any text can be found: own entries or a fallback that holds some.
    bool holdsTexts() const { return !isEmpty() || (m_fallback && !m_fallback->isEmpty()); }

    // The text of the first entry whose key equals `key` exactly (case-sensitive),
    // else the fallback's, or nullptr when neither has one.
    const std::string* find(std::string_view key) const;

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };

    std::vector<CLanguage> m_entries;
    // Index of the first entry of each key, so a lookup does not walk the list.
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> m_firstByKey;
    std::shared_ptr<const TranslationTable> m_fallback;
};

// Device path of the translation file of a language: the program folder, then
// "\ZEVHO_", the name exactly as the settings hold it, and ".txt". A name that
// could reach outside the program folder (one holding "..", "/", "\" or a zero
// character) gives an empty path, which loads nothing.
std::string TranslationFilePath(std::string_view languageName);

// Fills an empty table from a translation file (device path; Windows-1252, or
// UTF-8 behind a byte order mark):
// one entry per line, "key=text" and a line feed. A table that already holds
// entries is left as it is and gives true, so the language of a run is the one
// loaded first. A missing, unreadable or empty file clears the table and gives
// false.
//
// A line without "=" does not stand alone: its characters become the key of
// the text after the next "=", and the key written on that later line is lost.
// The text of a last line without a line feed is not taken. With CR LF line
// ends the texts end in the carriage return.
bool LoadTranslationFile(TranslationTable& table, std::string_view path);

// The text to show for a label key: empty while the table holds no text at
// all (no language loaded), else the first entry's text, else the fallback's,
// else the key followed by " Not Translated !".
std::string Translate(const TranslationTable& table, std::string_view key);

// The language of every text when the chosen one lacks a file or texts.
inline constexpr std::string_view kFallbackLanguage = "English";

// What the chosen language's file lacked when it was loaded.
struct LanguageGap {
    // The file's name in the program folder, "ZEVHO_<language>.txt".
    std::string fileName;
    // True when the file is missing, empty or holds no entry at all.
    bool fileUnusable = false;
    // Keys of the English file that it lacks (all of them when unusable).
    std::size_t missingKeys = 0;
};

// Loads the chosen language into an empty table, once per run as
// LoadTranslationFile does, with the English file behind it for every key the
// chosen file lacks. Gives what was lacking, so the caller can say so once;
// nothing when the file is whole, when the table was loaded already, or when
// English is chosen and its file is whole.
std::optional<LanguageGap> LoadLanguage(TranslationTable& table, std::string_view languageName);

// The languages with a translation file ("ZEVHO_<name>.txt") in the program
// folder, sorted by name. The name is the file name with every "ZEVHO_" and
// every ".txt" removed. A file name that is not UTF-8, or a name the settings
// file's Windows-1252 cannot hold, is left out.
std::vector<std::string> ListLanguages();

} // namespace harvo
