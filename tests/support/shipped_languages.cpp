/*
 * Finds the shipped translations by file name alone and turns language names into text fit for
 * test names.
 */
#include "support/shipped_languages.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>

namespace harvo::test {

namespace fs = std::filesystem;

std::vector<std::string> ShippedLanguages(const fs::path& sourceDir) {
    constexpr std::string_view kPrefix = "ZEVHO_";
    constexpr std::string_view kSuffix = ".txt";
    std::vector<std::string> names;
    // With the error code, a missing folder gives an empty list instead of an exception.
    std::error_code error;
    for (fs::directory_iterator it(sourceDir / "resources" / "translations", error), end;
         !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (file.starts_with(kPrefix) && file.ends_with(kSuffix)) {
            // "ZEVHO_German.txt" has 16 characters; without 6 in front and 4 behind, "German"
            // remains.
            names.push_back(
                file.substr(kPrefix.size(), file.size() - kPrefix.size() - kSuffix.size()));
        }
    }
    // Directory order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

std::string LanguageTestName(const std::string& language) {
    std::string name;
    // "ç" is the bytes 0xC3 0xA7: the first gives "_", the second nothing.
    for (const char c : language) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && std::isalnum(byte) != 0) {
            name += c;
        } else if (byte < 0x80 || byte >= 0xC0) {
            name += '_'; // 0x80 to 0xBF continue the character before
        }
    }
    return name;
}

} // namespace harvo::test
