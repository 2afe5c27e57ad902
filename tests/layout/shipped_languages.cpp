/*
 * Finds the languages by the names of the translation files in the source tree and turns a
 * language name into one a test may carry.
 */
#include "layout/shipped_languages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "gui/gui_test_app.h"

namespace harvo::test {

namespace fs = std::filesystem;

// Cuts prefix and suffix off, so "ZEVHO_de.txt" (12 characters) leaves the 2 characters "de". The
// error_code forms keep the file system from throwing: a folder that cannot be opened gives an
// empty list.
std::vector<std::string> ShippedLanguages() {
    constexpr std::string_view kPrefix = "ZEVHO_";
    constexpr std::string_view kSuffix = ".txt";
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(SourceDir()) / "resources" / "translations", error),
         end;
         !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (file.starts_with(kPrefix) && file.ends_with(kSuffix)) {
            names.push_back(
                file.substr(kPrefix.size(), file.size() - kPrefix.size() - kSuffix.size()));
        }
    }
    // A directory is listed in no fixed order; sorting keeps the order of the tests the same on
    // each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives one underscore per character that is not an ASCII letter or digit: "pt-BR" becomes
// "pt_BR", and a two-byte "é" becomes a single "_".
std::string LanguageTestName(const std::string& language) {
    std::string name;
    for (std::size_t at = 0; at < language.size(); ++at) {
        // std::isalnum is undefined for negative values, which a plain char above 0x7F may be. The
        // test for c < 0x80 also shuts out letters that a locale might add.
        const unsigned char c = static_cast<unsigned char>(language[at]);
        if (std::isalnum(c) != 0 && c < 0x80) {
            name += static_cast<char>(c);
        } else if (c < 0x80 || c >= 0xC0) {
            name += '_'; // continuation bytes 0x80 to 0xBF belong to the same character
        }
    }
    return name;
}

} // namespace harvo::test
