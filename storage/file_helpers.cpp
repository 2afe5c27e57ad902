#include "storage/file_helpers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "storage/code_page.h"
#include "storage/device_folder.h"
#include "storage/unique_fd.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStorageCardMarker = ".storage-card";
// Longest file name part kept in a temporary name, so that the temporary name
// stays within the file system's name limit.
constexpr std::size_t kTemporaryNameStem = 200;

std::error_code LastError() {
    // Some failures leave errno at 0 (a short write that reports nothing);
    // they still are failures.
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

std::string TemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    std::array<char, 32> suffix{};
    std::snprintf(suffix.data(), suffix.size(), ".tmp-%d-%u-%08x", static_cast<int>(getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    return "." + target.filename().string().substr(0, kTemporaryNameStem) + suffix.data();
}

bool IsDigits(std::string_view text, bool hex) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [hex](char c) {
        return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
    });
}

// The process id in a temporary file name of TemporaryName's pattern, or
// nothing for any other name.
std::optional<pid_t> TemporaryFileProcess(std::string_view name) {
    constexpr std::string_view marker = ".tmp-";
    const std::size_t at = name.rfind(marker);
    if (name.size() < 2 || name.front() != '.' || at == std::string_view::npos || at < 2) {
        return std::nullopt;
    }
    const std::string_view numbers = name.substr(at + marker.size());
    const std::size_t first = numbers.find('-');
    const std::size_t second = numbers.find('-', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view pid = numbers.substr(0, first);
    const std::string_view counter = numbers.substr(first + 1, second - first - 1);
    const std::string_view random = numbers.substr(second + 1);
    if (!IsDigits(pid, false) || !IsDigits(counter, false) || random.size() != 8 ||
        !IsDigits(random, true)) {
        return std::nullopt;
    }
    pid_t process = 0;
    const auto parsed = std::from_chars(pid.data(), pid.data() + pid.size(), process);
    if (parsed.ec != std::errc() || process <= 0) {
        return std::nullopt;
    }
    return process;
}

// Creates a new temporary file beside the target; the mode 0666 lets the umask
// decide, as for any file the program creates.
UniqueFd CreateTemporaryFile(const fs::path& target, fs::path& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target.parent_path() / TemporaryName(target);
        UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid() || errno != EEXIST) {
            return fd;
        }
    }
    return UniqueFd();
}

// Makes a rename in the folder survive a power cut. A failure only loses that
// guarantee, not the file, so it is not reported.
void SyncFolder(const fs::path& folder) {
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

// Puts the temporary file in the target's place. ext4 starts writing a file
// out when it is renamed over another one, which makes a plain rename cost
// several times the write; exchanging the two names and removing the old file
// under the temporary name keeps the target whole at every moment without
// that. Anything but a regular file at the target, or a file system that
// cannot exchange names, gets the plain rename.
bool ReplaceWithoutFlush(const fs::path& temporary, const fs::path& target) {
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Flushes a copied file or folder tree to disk before its original goes.
void SyncTree(const fs::path& root) {
    const auto sync = [](const fs::path& path) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid()) {
            ::fsync(fd.get());
        }
    };
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        sync(it->path());
    }
    sync(root);
}

bool IsMountRoot(const fs::path& path) {
    struct statx attributes {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &attributes) != 0) {
        return false;
    }
    if ((attributes.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (attributes.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    // Kernels before 5.8 do not tell; a folder on another device than its
    // parent is a mount point too (bind mounts of the same device are missed).
    struct stat own {};
    struct stat parent {};
    return ::lstat(path.c_str(), &own) == 0 && ::stat(path.parent_path().c_str(), &parent) == 0 &&
           own.st_dev != parent.st_dev;
}

// Renames without replacing anything at the target; gives 0 or the error.
int RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return errno;
    }
    // The file system cannot refuse to replace; look first instead.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Moves one entry without replacing anything at the target, as the handheld's
// move does. Across file systems (main memory and a storage card) the entry is
// copied under a temporary name first, so the target name appears only once
// the copy is whole and on disk, and the original is removed after that.
void MoveEntry(const fs::path& from, const fs::path& to) {
    if (RenameWithoutReplacing(from, to) != EXDEV) {
        return;
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        return;
    }
    const fs::path temporary = to.parent_path() / TemporaryName(to);
    fs::copy(from, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        fs::remove_all(temporary, ec);
        return;
    }
    SyncTree(temporary);
    if (RenameWithoutReplacing(temporary, to) != 0) {
        fs::remove_all(temporary, ec);
        return;
    }
    SyncFolder(to.parent_path());
    fs::remove_all(from, ec);
}

// True when the regular file at hostPath holds exactly `bytes`; the size is
// compared before anything is read.
bool HoldsBytes(const fs::path& hostPath, std::string_view bytes) {
    // O_NONBLOCK: a FIFO in the file's place must not hold the open.
    UniqueFd fd(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) != bytes.size()) {
        return false;
    }
    std::array<char, 4096> block{};
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t count = ::read(fd.get(), block.data(), block.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 || static_cast<std::size_t>(count) > bytes.size() - at ||
            bytes.compare(at, static_cast<std::size_t>(count),
                          std::string_view(block.data(), static_cast<std::size_t>(count))) != 0) {
            return false;
        }
        at += static_cast<std::size_t>(count);
    }
    return true;
}

std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    return entries;
}

} // namespace

bool IsTemporaryFileName(std::string_view name) {
    return TemporaryFileProcess(name).has_value();
}

void RemoveStaleTemporaryFiles(const fs::path& hostFolder) {
    const pid_t self = ::getpid();
    for (const auto& entry : Entries(hostFolder)) {
        const auto process = TemporaryFileProcess(entry.filename().string());
        if (!process) {
            continue;
        }
        // kill(pid, 0) only asks whether the process exists; EPERM means it
        // does, under another user.
        if (*process != self && (::kill(*process, 0) == 0 || errno == EPERM)) {
            continue;
        }
        std::error_code ec;
        fs::remove_all(entry, ec);
    }
}

void RemoveStaleTemporaryFilesOnDevice() {
    std::vector<std::string> folders = {ProgramFolder(), "\\Harvo_XML", "\\Harvo_XML\\Log"};
    for (const std::string& card : StorageCardNames()) {
        folders.push_back(card + "\\Harvo_XML");
        folders.push_back(card + "\\Harvo_XML\\Log");
    }
    for (const std::string& folder : folders) {
        if (const auto path = HostPath(folder)) {
            RemoveStaleTemporaryFiles(*path);
        }
    }
}

std::string ReadWholeFile(std::string_view devicePath, FileText text) {
    const auto path = HostPath(devicePath);
    if (!path) {
        return {};
    }
    // Only a regular file is read. O_NONBLOCK keeps a FIFO or a device in its
    // place from holding the open (a FIFO without a writer would block it for
    // ever, before any window is shown); it does not change reading a file.
    UniqueFd fd(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    std::string bytes;
    if (info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    std::array<char, 65536> block{};
    while (true) {
        const ssize_t count = ::read(fd.get(), block.data(), block.size());
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A file that cannot be read to its end reads as empty, never as
            // a part of itself.
            return {};
        }
        bytes.append(block.data(), static_cast<std::size_t>(count));
    }
    return text == FileText::Windows1252OrMarkedUtf8 ? DeviceTextToUtf8(bytes)
                                                     : Windows1252ToUtf8(bytes);
}

bool FileExists(std::string_view devicePath) {
    const auto path = HostPath(devicePath);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec) && ::access(path->c_str(), R_OK) == 0;
}

std::error_code WriteTextFile(std::string_view devicePath, std::string_view utf8Text,
                              Durability durability) {
    const auto path = HostPath(devicePath);
    if (!path) {
        return std::make_error_code(std::errc::permission_denied);
    }
    // The file ends at the text's first NUL, as a C string would.
    const std::string_view text = utf8Text.substr(0, utf8Text.find('\0'));
    std::error_code error;
    // ASCII reads the same in Windows-1252: a large answer log that is all
    // markup is written as it is, without a converted copy.
    const bool ascii = std::none_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (ascii) {
        ReplaceFileAtomically(*path, text, error, durability);
    } else {
        ReplaceFileAtomically(*path, Utf8ToWindows1252(text), error, durability);
    }
    return error;
}

bool TextFileHolds(std::string_view devicePath, std::string_view utf8Text) {
    const auto path = HostPath(devicePath);
    return path && HoldsBytes(*path, Utf8ToWindows1252(utf8Text.substr(0, utf8Text.find('\0'))));
}

std::error_code UpdateTextFile(std::string_view devicePath, std::string_view utf8Text) {
    if (TextFileHolds(devicePath, utf8Text)) {
        return {};
    }
    return WriteTextFile(devicePath, utf8Text);
}

bool ReplaceFileAtomically(const fs::path& hostPath, std::string_view bytes,
                           Durability durability) {
    std::error_code ignored;
    return ReplaceFileAtomically(hostPath, bytes, ignored, durability);
}

bool ReplaceFileAtomically(const fs::path& hostPath, std::string_view bytes, std::error_code& error,
                           Durability durability) {
    fs::path temporary;
    UniqueFd fd = CreateReplacementFile(hostPath, temporary, error);
    if (!fd.valid()) {
        return false;
    }
    // The first failure is the one that tells why: a full disk shows in the
    // write, or only in the flush or the close on some file systems.
    const bool written = fd.writeAll(bytes);
    if (!written) {
        error = LastError();
    }
    return CommitReplacementFile(std::move(fd), temporary, hostPath, written, error, durability);
}

UniqueFd CreateReplacementFile(const fs::path& hostPath, fs::path& temporary,
                               std::error_code& error) {
    error.clear();
    if (hostPath.filename().empty()) {
        error = std::make_error_code(std::errc::is_a_directory);
        return UniqueFd();
    }
    UniqueFd fd = CreateTemporaryFile(hostPath, temporary);
    if (!fd.valid()) {
        error = LastError();
        return fd;
    }
    // A replaced file keeps the permissions it had.
    struct stat old {};
    if (::stat(hostPath.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd.get(), old.st_mode & 07777);
    }
    return fd;
}

bool CommitReplacementFile(UniqueFd fd, const fs::path& temporary, const fs::path& hostPath,
                           bool written, std::error_code& error, Durability durability) {
    const bool durable = durability == Durability::Durable;
    if (written && durable && ::fsync(fd.get()) != 0) {
        error = LastError();
        written = false;
    }
    if (!fd.close() && written) {
        error = LastError();
        written = false;
    }
    if (written && !durable) {
        if (!ReplaceWithoutFlush(temporary, hostPath)) {
            error = LastError();
            return false;
        }
        return true;
    }
    if (written && ::rename(temporary.c_str(), hostPath.c_str()) != 0) {
        error = LastError();
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(hostPath.parent_path());
    return true;
}

void DeleteDeviceFile(std::string_view devicePath) {
    // Every service call deletes the fault file, which is nearly always
    // missing. The host path last found for the same device path is looked
    // at with one lstat first: that changes nothing wherever the path leads
    // now, and only a file that is there gets the full checked path and the
    // unlink.
    static std::mutex mutex;
    static fs::path lastRoot;
    static std::string lastDevicePath;
    static fs::path lastHostPath;
    const std::lock_guard lock(mutex);
    if (!lastDevicePath.empty() && devicePath == lastDevicePath && DeviceRoot() == lastRoot) {
        struct stat info {};
        if (::lstat(lastHostPath.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            return;
        }
    }
    lastDevicePath.clear();
    const auto path = HostPath(devicePath);
    if (!path) {
        return;
    }
    ::unlink(path->c_str());
    lastRoot = DeviceRoot();
    lastDevicePath = devicePath;
    lastHostPath = *path;
}

std::string_view UsableStorageLocation(std::string_view storageLocation) {
    if (storageLocation.find("..") != std::string_view::npos ||
        storageLocation.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return {};
    }
    return storageLocation;
}

void EnsureDataFolders(std::string_view storageLocation) {
    const std::string location(UsableStorageLocation(storageLocation));
    std::error_code ec;
    if (location.empty()) {
        // The device folder itself may be new; a storage card's folder is
        // never created, so a removed card does not turn into a plain folder.
        fs::create_directories(DeviceRoot(), ec);
    }
    for (const char* folder : {"\\Harvo_XML", "\\Harvo_XML\\Log"}) {
        if (const auto path = HostPath(location + folder)) {
            fs::create_directory(*path, ec);
        }
    }
}

bool IsStorageCardEntry(const fs::directory_entry& entry) {
    std::error_code ec;
    // A symbolic link is no card: it could lead out of the device folder.
    if (!fs::is_directory(entry.symlink_status(ec))) {
        return false;
    }
    return IsMountRoot(entry.path()) || fs::is_regular_file(entry.path() / kStorageCardMarker, ec);
}

std::vector<std::string> StorageCardNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(DeviceRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        if (IsStorageCardEntry(*it)) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool StorageCardMissing(std::string_view storageLocation) {
    const std::string_view location = UsableStorageLocation(storageLocation);
    if (location.empty()) {
        return true;
    }
    const auto names = StorageCardNames();
    return std::find(names.begin(), names.end(), location) == names.end();
}

void DeleteFilesInFolder(std::string_view deviceFolder) {
    const auto folder = HostPath(deviceFolder);
    if (!folder) {
        return;
    }
    for (const auto& entry : Entries(*folder)) {
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(entry, ec))) {
            ::unlink(entry.c_str());
        }
    }
}

void MoveFolderEntries(std::string_view fromFolder, std::string_view toFolder) {
    // The wait cursor is the caller's: this layer knows no windows.
    const auto from = HostPath(fromFolder);
    const auto to = HostPath(toFolder);
    if (!from || !to) {
        return;
    }
    for (const auto& entry : Entries(*from)) {
        MoveEntry(entry, *to / entry.filename());
    }
}

} // namespace harvo
