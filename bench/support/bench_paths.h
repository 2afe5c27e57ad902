#pragma once

#include <filesystem>
#include <string>

namespace harvo::bench {

// The folder of the running benchmark, where the build puts every program.
std::filesystem::path ProgramFolder();

// A fresh folder in the temporary folder, named after `what`.
std::filesystem::path FreshFolder(const std::string& what);

} // namespace harvo::bench
