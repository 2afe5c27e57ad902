#pragma once

#include <string>
#include <vector>

namespace harvo::bench {

// Runs a program (its path first, then its arguments; no shell) to its end
// and returns what it wrote to its standard output. Throws when it cannot be
// started or does not exit with 0.
std::string ProgramOutput(const std::vector<std::string>& arguments);

} // namespace harvo::bench
