/*
 * Finds the folder of the running program through Linux's /proc and creates temporary folders
 * whose random suffix keeps runs apart; nothing here removes them.
 */
#include "support/bench_paths.h"

#include <random>

namespace harvo::bench {

std::filesystem::path ProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::filesystem::path FreshFolder(const std::string& what) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("harvo-bench-" + what + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace harvo::bench
