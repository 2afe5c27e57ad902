/*
 * Creates a uniquely named folder under the system's temporary directory, removes it again, and
 * reads and writes whole files as raw bytes.
 */
#include "sheet_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace harvo::server::sheet_testing {

SheetFolder::SheetFolder() {
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and afterwards this
    // string holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "harvo-sheet-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

SheetFolder::~SheetFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the process.
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace harvo::server::sheet_testing
