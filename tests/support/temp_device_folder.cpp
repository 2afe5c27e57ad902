/*
 * Points the device root at a new host folder and maps device paths into it. The constructor saves
 * the current root before replacing it and the destructor puts that one back, so nested fixtures
 * must end in reverse order. The file helpers go through hostPath(), so they follow m_root even if
 * a test changes the device root meanwhile.
 */
#include "support/temp_device_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "storage/device_folder.h"

namespace harvo::test {

namespace fs = std::filesystem;

TempDeviceFolder::TempDeviceFolder() : m_previousRoot(DeviceRoot()) {
    std::string pattern = (fs::temp_directory_path() / "harvo-device-XXXXXX").string();
    // mkdtemp writes the real name over the X characters, so it needs a writable buffer, and
    // pattern holds the created path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary device folder");
    }
    m_root = pattern;
    SetDeviceRoot(m_root);
}

TempDeviceFolder::~TempDeviceFolder() {
    SetDeviceRoot(m_previousRoot);
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(m_root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Has its own error code, so a folder that cannot be changed does not end the walk through
        // ec.
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(m_root, ec);
}

fs::path TempDeviceFolder::hostPath(std::string_view devicePath) const {
    fs::path path = m_root;
    std::size_t start = 0;
    while (start <= devicePath.size()) {
        std::size_t end = devicePath.find('\\', start);
        if (end == std::string_view::npos) {
            end = devicePath.size();
        }
        // Empty parts are skipped: "\Log\\a.xml" gives Log/a.xml under the root, and "\" gives the
        // root itself.
        if (end > start) {
            path /= std::string(devicePath.substr(start, end - start));
        }
        start = end + 1;
    }
    return path;
}

void TempDeviceFolder::writeFile(std::string_view devicePath, std::string_view bytes) const {
    const fs::path path = hostPath(devicePath);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string TempDeviceFolder::readFile(std::string_view devicePath) const {
    std::ifstream in(hostPath(devicePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDeviceFolder::exists(std::string_view devicePath) const {
    std::error_code ec;
    return fs::exists(hostPath(devicePath), ec);
}

void TempDeviceFolder::addStorageCard(std::string_view name) const {
    writeFile(std::string(name) + "\\.storage-card", "");
}

} // namespace harvo::test
