#include "storage/translation_table.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "storage/code_page.h"
#include "storage/device_folder.h"
#include "storage/file_helpers.h"
#include "storage/utf8_text.h"

namespace harvo {
namespace {

constexpr std::string_view kFilePrefix = "ZEVHO_";
constexpr std::string_view kFileSuffix = ".txt";
constexpr std::string_view kNotTranslated = " Not Translated !";

// Removes every occurrence of `part` in one left-to-right scan; what the removal
// joins together is not looked at again.
std::string RemoveAll(std::string_view text, std::string_view part) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t hit = text.find(part); hit != std::string_view::npos;
         hit = text.find(part, start)) {
        out.append(text.substr(start, hit - start));
        start = hit + part.size();
    }
    out.append(text.substr(start));
    return out;
}

// The language name becomes part of a file name in the program folder; it must
// not name a file elsewhere.
bool StaysInProgramFolder(std::string_view languageName) {
    return languageName.find("..") == std::string_view::npos &&
           languageName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace

void TranslationTable::append(CLanguage entry) {
    m_firstByKey.try_emplace(entry.key, m_entries.size());
    m_entries.push_back(std::move(entry));
}

void TranslationTable::clear() {
    m_entries.clear();
    m_firstByKey.clear();
    m_fallback.reset();
}

void TranslationTable::setFallback(std::shared_ptr<const TranslationTable> fallback) {
    m_fallback = std::move(fallback);
}

const std::string* TranslationTable::find(std::string_view key) const {
    const auto hit = m_firstByKey.find(key);
    if (hit != m_firstByKey.end()) {
        return &m_entries[hit->second].text;
    }
    return m_fallback ? m_fallback->find(key) : nullptr;
}

std::string TranslationFilePath(std::string_view languageName) {
    if (!StaysInProgramFolder(languageName)) {
        return {};
    }
    std::string path = ProgramFolder();
    path += '\\';
    path += kFilePrefix;
    path += languageName;
    path += kFileSuffix;
    return path;
}

bool LoadTranslationFile(TranslationTable& table, std::string_view path) {
    if (table.holdsTexts()) {
        return true;
    }
    const std::string text =
        path.empty() ? std::string() : ReadWholeFile(path, FileText::Windows1252OrMarkedUtf8);
    if (text.empty()) {
        table.clear();
        return false;
    }
    const std::string_view all(text);
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t equals = all.find('=', at);
        if (equals == std::string_view::npos) {
            break;
        }
        // A line feed before the "=" ends the key; the characters between it and
        // the "=" are passed over.
        const std::string_view key = all.substr(at, equals - at);
        const std::size_t keyEnd = key.find('\n');
        const std::size_t lineEnd = all.find('\n', equals + 1);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        table.append(CLanguage{std::string(key.substr(0, keyEnd)),
                               std::string(all.substr(equals + 1, lineEnd - equals - 1))});
        at = lineEnd + 1;
    }
    return true;
}

std::optional<LanguageGap> LoadLanguage(TranslationTable& table, std::string_view languageName) {
    if (table.holdsTexts()) {
        return std::nullopt;
    }
    std::string fileName(kFilePrefix);
    fileName += languageName;
    fileName += kFileSuffix;
    LoadTranslationFile(table, TranslationFilePath(languageName));
    const bool unusable = table.isEmpty();
    if (languageName == kFallbackLanguage) {
        if (!unusable) {
            return std::nullopt;
        }
        return LanguageGap{std::move(fileName), true, 0};
    }
    auto english = std::make_shared<TranslationTable>();
    LoadTranslationFile(*english, TranslationFilePath(kFallbackLanguage));
    std::size_t missing = 0;
    for (const CLanguage& entry : english->entries()) {
        // A key written twice counts once: only its first entry is ever shown.
        if (english->find(entry.key) == &entry.text && table.find(entry.key) == nullptr) {
            ++missing;
        }
    }
    if (!unusable && missing == 0) {
        return std::nullopt;
    }
    table.setFallback(std::move(english));
    return LanguageGap{std::move(fileName), unusable, missing};
}

std::string Translate(const TranslationTable& table, std::string_view key) {
    if (const std::string* text = table.find(key)) {
        return *text;
    }
    if (!table.holdsTexts()) {
        return {};
    }
    std::string marked(key);
    marked += kNotTranslated;
    return marked;
}

std::vector<std::string> ListLanguages() {
    std::vector<std::string> names;
    const std::optional<std::filesystem::path> folder = HostPath(ProgramFolder());
    if (!folder) {
        return names;
    }
    std::error_code error;
    std::filesystem::directory_iterator entry(*folder, error);
    for (const std::filesystem::directory_iterator end; !error && entry != end;
         entry.increment(error)) {
        std::error_code typeError;
        if (!entry->is_regular_file(typeError)) {
            continue;
        }
        const std::string fileName = entry->path().filename().string();
        if (!fileName.starts_with(kFilePrefix) || !fileName.ends_with(kFileSuffix)) {
            continue;
        }
        std::string name = RemoveAll(RemoveAll(fileName, kFilePrefix), kFileSuffix);
        // The chosen name is kept in the settings file, which is Windows-1252,
        // and read back to find the file again (names on the host are UTF-8).
        // A name that would not come back the same is not offered: choosing it
        // would save another language's name.
        if (ValidUtf8(name) != name || !FitsWindows1252(name)) {
            continue;
        }
        names.push_back(std::move(name));
    }
    // The host's directory order is arbitrary; sorted, the settings screen lists
    // the languages the same way on every device.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace harvo
