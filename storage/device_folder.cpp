#include "storage/device_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "storage/file_helpers.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramFilePath = "\\Program Files\\Harvo\\Harvo.exe";
constexpr std::string_view kTranslationPrefix = "ZEVHO_";
constexpr std::string_view kTranslationSuffix = ".txt";

fs::path& RootStorage() {
    static fs::path root = DefaultDeviceRoot();
    return root;
}

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return {};
}

// True when `path` lies in `folder` or is `folder`; both are canonical.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A trailing separator of the folder shows as an empty last element.
        if (f->empty() && std::next(f) == folder.end()) {
            return true;
        }
        if (p == path.end() || *p != *f) {
            return false;
        }
    }
    return true;
}

// True when a component of `path` after its first `rootLength` characters (the
// device folder) is a symbolic link or cannot be examined. Without "..", a
// path whose components below the device folder are plain entries stays
// inside it, so only a path through a link needs resolving; the components are
// looked at one by one with lstat, and the walk ends at the first one that does
// not exist, as nothing below it can be a link.
bool PassesThroughLink(const fs::path& path, std::size_t rootLength) {
    const std::string& text = path.native();
    // One buffer holds each leading part of the path in turn.
    std::string part;
    part.reserve(text.size());
    std::size_t at = rootLength;
    while (at < text.size()) {
        const std::size_t next = text.find('/', at + 1);
        const std::size_t end = next == std::string::npos ? text.size() : next;
        part.assign(text, 0, end);
        struct stat info {};
        if (::lstat(part.c_str(), &info) != 0) {
            return errno != ENOENT && errno != ENOTDIR;
        }
        if (S_ISLNK(info.st_mode)) {
            return true;
        }
        at = end;
    }
    return false;
}

bool IsTranslationFileName(std::string_view name) {
    return name.size() > kTranslationPrefix.size() + kTranslationSuffix.size() &&
           name.starts_with(kTranslationPrefix) && name.ends_with(kTranslationSuffix);
}

std::optional<std::string> ReadHostFile(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    std::string bytes(size, '\0');
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (read != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

void SetDeviceRoot(const fs::path& root) {
    std::error_code ec;
    fs::path absolute = fs::absolute(root, ec);
    RootStorage() = ec ? root : absolute.lexically_normal();
}

const fs::path& DeviceRoot() {
    return RootStorage();
}

fs::path DefaultDeviceRoot() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory
    // rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME");
        data != nullptr && *data != '\0' && fs::path(data).is_absolute()) {
        return fs::path(data) / "harvo" / "device";
    }
    return HomeFolder() / ".local" / "share" / "harvo" / "device";
}

std::optional<fs::path> HostPath(std::string_view devicePath) {
    // Joined as text and made a path once: the same result as appending each
    // component to the path, without splitting the path again every time.
    std::string joined = DeviceRoot().native();
    joined.reserve(joined.size() + devicePath.size() + 1);
    const std::size_t rootLength = joined.size();
    std::size_t start = 0;
    while (start <= devicePath.size()) {
        // The handheld accepts both separators; on Linux a forward slash would
        // split a component anyway, so it must be looked at here.
        std::size_t end = devicePath.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = devicePath.size();
        }
        const std::string_view component = devicePath.substr(start, end - start);
        if (component == "..") {
            return std::nullopt;
        }
        if (component.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        if (!component.empty() && component != ".") {
            if (!joined.empty() && joined.back() != '/') {
                joined += '/';
            }
            joined.append(component);
        }
        start = end + 1;
    }
    fs::path result(std::move(joined));
    if (!PassesThroughLink(result, rootLength)) {
        return result;
    }
    // A symbolic link in the device folder must not lead the program out of
    // it either.
    std::error_code ec;
    const fs::path canonicalRoot = fs::weakly_canonical(DeviceRoot(), ec);
    if (ec) {
        return std::nullopt;
    }
    const fs::path canonicalResult = fs::weakly_canonical(result, ec);
    if (ec || !IsInside(canonicalResult, canonicalRoot)) {
        return std::nullopt;
    }
    return result;
}

std::string ProgramFilePath() {
    return std::string(kProgramFilePath);
}

std::string ProgramFolder() {
    return ProgramFolderOf(kProgramFilePath);
}

std::string ProgramFolderOf(std::string_view programFilePath) {
    const std::size_t last = programFilePath.rfind('\\');
    if (last == std::string_view::npos || last == 0) {
        return "\\";
    }
    return std::string(programFilePath.substr(0, last));
}

void InstallTranslationFiles(const fs::path& installedDir) {
    const auto folder = HostPath(ProgramFolder());
    std::error_code ec;
    if (!folder || installedDir.empty() || !fs::is_directory(installedDir, ec)) {
        return;
    }
    fs::create_directories(*folder, ec);
    for (fs::directory_iterator it(installedDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!IsTranslationFileName(name) || !it->is_regular_file(typeError)) {
            continue;
        }
        const auto installed = ReadHostFile(it->path());
        if (!installed) {
            continue;
        }
        // The installed files are the program's own: after an upgrade they
        // replace the old ones, so new keys are translated. Written whole or
        // not at all; an unchanged file is not written again.
        const fs::path target = *folder / name;
        if (fs::is_regular_file(fs::symlink_status(target, typeError))) {
            if (const auto present = ReadHostFile(target); present && *present == *installed) {
                continue;
            }
        }
        ReplaceFileAtomically(target, *installed);
    }
}

void PrepareDeviceFolder(const fs::path& installedTranslationsDir) {
    RemoveStaleTemporaryFilesOnDevice();
    InstallTranslationFiles(installedTranslationsDir);
}

fs::path InstalledTranslationsDir(const fs::path& executableDir) {
    const fs::path candidates[] = {
        executableDir / "translations",
        executableDir / ".." / "share" / "harvo" / "translations",
    };
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) {
            return candidate.lexically_normal();
        }
    }
    return {};
}

} // namespace harvo
