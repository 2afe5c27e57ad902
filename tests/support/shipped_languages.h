#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace harvo::test {

// The languages of the translation files in a source tree's
// resources/translations, sorted by name: tests walk each of them, so a new
// file is checked without a change to the tests.
std::vector<std::string> ShippedLanguages(const std::filesystem::path& sourceDir);

// A language name as a test name may hold it: ASCII letters and digits stay,
// every other character (a UTF-8 sequence as one) becomes "_".
std::string LanguageTestName(const std::string& language);

} // namespace harvo::test
