#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace harvo {

// The device folder stands for the handheld's root folder "\". Device paths
// keep their backslashes everywhere in the program and become host paths only
// here, at the file boundary.

// Sets the device folder. Called once at start, before any other thread runs.
void SetDeviceRoot(const std::filesystem::path& root);

// The device folder; DefaultDeviceRoot() until SetDeviceRoot is called.
const std::filesystem::path& DeviceRoot();

// $XDG_DATA_HOME/harvo/device, else ~/.local/share/harvo/device.
std::filesystem::path DefaultDeviceRoot();

// Maps a device path ("\Harvo_XML\Log\a.xml", or "SD Card\Harvo_XML", which
// the handheld resolves from the root too) to its host path under the device
// folder. Gives nullopt for a path that would leave the device folder: a ".."
// component, a NUL character, or a place that resolves outside it through a
// symbolic link. Callers then do nothing, as for any file that cannot be
// opened.
std::optional<std::filesystem::path> HostPath(std::string_view devicePath);

// The device path of the running program file.
std::string ProgramFilePath();

// The program file's path up to, not including, its last backslash; a single
// backslash when that leaves nothing (a program file in the root folder).
std::string ProgramFolder();
std::string ProgramFolderOf(std::string_view programFilePath);

// Brings every installed translation file ("ZEVHO_*.txt") into the program
// folder when the folder's copy is missing or differs, creating the folder, so
// an upgrade refreshes them. A file only the program folder holds (a language
// added to the device) stays as it is.
void InstallTranslationFiles(const std::filesystem::path& installedDir);

// What the program does to the device folder at start, before anything is
// written: it removes what interrupted saves left (RemoveStaleTemporaryFiles-
// OnDevice) and brings the installed translation files in.
void PrepareDeviceFolder(const std::filesystem::path& installedTranslationsDir);

// The first existing of executableDir/"translations" (build tree) and
// executableDir/"../share/harvo/translations" (installed); empty when neither
// exists.
std::filesystem::path InstalledTranslationsDir(const std::filesystem::path& executableDir);

} // namespace harvo
