#include "storage/data_folder_move.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "storage/device_folder.h"
#include "storage/file_helpers.h"

namespace harvo {

void MoveDataFolder(std::string_view fromLocation, std::string_view toLocation) {
    const std::string from(UsableStorageLocation(fromLocation));
    const std::string to(UsableStorageLocation(toLocation));
    if (from == to) {
        return;
    }
    DeleteFilesInFolder(to + "\\Harvo_XML\\");
    // Only the data folder itself: a log folder made here would keep the old
    // one from moving in. A removed card is not created as a plain folder.
    if (const auto folder = HostPath(to + "\\Harvo_XML")) {
        std::error_code ec;
        std::filesystem::create_directory(*folder, ec);
    }
    MoveFolderEntries(from + "\\Harvo_XML\\", to + "\\Harvo_XML\\");
    EnsureDataFolders(to);
    EnsureDataFolders("");
}

} // namespace harvo
