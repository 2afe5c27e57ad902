#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "storage/unique_fd.h"

namespace harvo {

// Small file operations on device paths (see device_folder.h). None of them
// reports an error: a missing file reads as empty, a file that cannot be
// written is skipped, and entries that cannot be created, deleted or moved are
// left as they are. A path that would leave the device folder is treated like
// a file that cannot be opened.

// How the bytes of a text file become UTF-8.
enum class FileText {
    // The device's 8-bit files: settings, logs. What the program writes back
    // must be what it read, so nothing else is looked for.
    Windows1252,
    // Files the program only reads (translations): UTF-8 when the file starts
    // with the UTF-8 byte order mark, else Windows-1252 (DeviceTextToUtf8).
    Windows1252OrMarkedUtf8,
};

// The whole file as UTF-8; empty when the file is missing, cannot be read to
// its end, or is empty.
std::string ReadWholeFile(std::string_view devicePath, FileText text = FileText::Windows1252);

// True when the device path names an existing regular file that can be opened
// for reading.
bool FileExists(std::string_view devicePath);

// How a replaced file reaches the disk.
enum class Durability {
    // Flushed to disk before it replaces the old file, and the rename flushed
    // after it: settings, the password, anything the operator saved.
    Durable,
    // Replaced by a rename all the same, but left to the kernel's write-back:
    // the request, answer and fault logs are diagnostics that the next call
    // writes again, and forcing them to disk would cost more than the call.
    Diagnostic,
};

// Replaces the file with the text in Windows-1252 (a character the code page
// cannot hold becomes '?'), up to the text's first NUL character. The old file
// stays whole when the new one cannot be written. Gives why it could not be
// written (a path outside the device folder is permission_denied), or no
// error; callers that have no one to tell may ignore it.
std::error_code WriteTextFile(std::string_view devicePath, std::string_view utf8Text,
                              Durability durability = Durability::Durable);

// True when the file already holds exactly what WriteTextFile would write.
bool TextFileHolds(std::string_view devicePath, std::string_view utf8Text);

// As WriteTextFile, but a file that already holds exactly these bytes is left
// as it is.
std::error_code UpdateTextFile(std::string_view devicePath, std::string_view utf8Text);

// Writes the bytes to a temporary file in the same folder and renames it over
// hostPath, so a crash or a full disk leaves either the old file or the new
// one whole, never a truncated one; a durable file is flushed to disk first.
// False when the file could not be replaced; the old file is then untouched
// and `error` (when given) tells why.
bool ReplaceFileAtomically(const std::filesystem::path& hostPath, std::string_view bytes,
                           Durability durability = Durability::Durable);
bool ReplaceFileAtomically(const std::filesystem::path& hostPath, std::string_view bytes,
                           std::error_code& error, Durability durability = Durability::Durable);

// ReplaceFileAtomically in two steps, for a file written in parts. The first
// creates the temporary file beside hostPath (invalid on failure, with
// `error`); the second puts it in hostPath's place, or removes it when
// `written` is false or the replacement fails, and tells whether the file was
// replaced. `error` keeps the first failure.
UniqueFd CreateReplacementFile(const std::filesystem::path& hostPath,
                               std::filesystem::path& temporary, std::error_code& error);
bool CommitReplacementFile(UniqueFd fd, const std::filesystem::path& temporary,
                           const std::filesystem::path& hostPath, bool written,
                           std::error_code& error, Durability durability);

// True for the name of a temporary file that ReplaceFileAtomically or a move
// between file systems makes: ".<name>.tmp-<pid>-<counter>-<8 hex digits>".
bool IsTemporaryFileName(std::string_view name);

// Removes the temporary files and folders of that pattern in the folder (a
// host path) that an interrupted replace or move left: those of processes
// that no longer run and those that carry this process's own id. Those of
// another running process stay, as it may still be writing them.
void RemoveStaleTemporaryFiles(const std::filesystem::path& hostFolder);

// RemoveStaleTemporaryFiles in every folder the program replaces files in:
// the program folder, main memory's data and log folders and those of every
// storage card present. Run at start, before anything is written.
void RemoveStaleTemporaryFilesOnDevice();

// Deletes one file; a missing file is no error.
void DeleteDeviceFile(std::string_view devicePath);

// The storage location the folder helpers use: the given one, or empty (main
// memory) when it would name a place outside the device folder (it contains
// "..", "/" or a NUL character).
std::string_view UsableStorageLocation(std::string_view storageLocation);

// Creates the data folder "<location>\Harvo_XML" and its log folder
// "<location>\Harvo_XML\Log". Folders that exist or cannot be created are
// passed over; a removed storage card is not created as a plain folder.
void EnsureDataFolders(std::string_view storageLocation);

// True for an entry of the device folder's listing that is a storage card: a
// folder that is a mount point or holds the marker file ".storage-card".
bool IsStorageCardEntry(const std::filesystem::directory_entry& entry);

// The names of the storage cards present, sorted by name so every listing
// shows them in the same order.
std::vector<std::string> StorageCardNames();

// True when the storage location is empty or names no storage card present
// now (names compare case-sensitively).
bool StorageCardMissing(std::string_view storageLocation);

// Deletes every file in the folder (a device path ending with a backslash);
// sub-folders stay.
void DeleteFilesInFolder(std::string_view deviceFolder);

// Moves every entry, files and sub-folders alike, from one folder to the other
// (device paths ending with a backslash). An entry whose name exists at the
// target already, or that cannot be moved, stays where it is. Between a
// storage card and main memory the entries are copied and the originals
// removed once the copy is whole. Creates nothing when there is nothing to
// move. The caller shows the wait cursor while this runs.
void MoveFolderEntries(std::string_view fromFolder, std::string_view toFolder);

} // namespace harvo
