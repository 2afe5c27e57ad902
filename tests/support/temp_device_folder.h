#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace harvo::test {

// A fresh, empty device folder for one test: created in the temporary folder,
// made the device root, and removed with everything in it when the fixture
// goes, when the previous device root is restored too.
class TempDeviceFolder final {
public:
    TempDeviceFolder();
    ~TempDeviceFolder();
    TempDeviceFolder(const TempDeviceFolder&) = delete;
    TempDeviceFolder& operator=(const TempDeviceFolder&) = delete;

    const std::filesystem::path& root() const { return m_root; }

    // The host path of a device path ("\Harvo_XML\Log\a.xml"), mapped plainly
    // so tests can check what the program wrote.
    std::filesystem::path hostPath(std::string_view devicePath) const;

    // Writes the bytes to the device path as they are, creating its folders.
    void writeFile(std::string_view devicePath, std::string_view bytes) const;
    // The raw bytes of a device file; empty when it is missing.
    std::string readFile(std::string_view devicePath) const;
    bool exists(std::string_view devicePath) const;
    // Creates a folder in the device root that counts as a storage card.
    void addStorageCard(std::string_view name) const;

private:
    std::filesystem::path m_previousRoot;
    std::filesystem::path m_root;
};

} // namespace harvo::test
