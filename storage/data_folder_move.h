#pragma once

#include <string_view>

namespace harvo {

// Moves the data folder "\Harvo_XML" to another storage location (empty for
// main memory, else a storage card's name): the files lying in the new
// location's data folder are deleted first, then every entry of the old one
// is moved across; an entry that cannot be moved, or whose name the new folder
// still holds, stays where it was. Afterwards both the new location and main
// memory have their data and log folders, because the request and answer logs
// always go to main memory's log folder. The caller shows the wait cursor.
void MoveDataFolder(std::string_view fromLocation, std::string_view toLocation);

} // namespace harvo
