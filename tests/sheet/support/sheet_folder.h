#pragma once

#include <filesystem>
#include <string>

namespace harvo::server::sheet_testing {

// A temporary folder for one test, removed with everything in it when the
// object goes.
class SheetFolder final {
public:
    SheetFolder();
    ~SheetFolder();
    SheetFolder(const SheetFolder&) = delete;
    SheetFolder& operator=(const SheetFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The whole content of a file; empty when it is missing.
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace harvo::server::sheet_testing
