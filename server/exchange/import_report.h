#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace harvo::server {

// One bad row of an import file: where it is and what is wrong with it.
struct ImportProblem {
    std::string file;
    std::size_t line = 0;
    std::string column;
    std::string message;
};

// What an import did, or every reason why it did nothing.
struct ImportReport {
    // Problems beyond these are counted, not kept: a file of a million bad
    // rows must not take a million messages of memory.
    static constexpr std::size_t kKeptProblems = 1000;

    std::vector<ImportProblem> problems;
    // Problems found beyond the kept ones.
    std::size_t moreProblems = 0;
    std::size_t added = 0;
    std::size_t changed = 0;
    std::size_t unchanged = 0;

    bool ok() const { return problems.empty(); }
    void Add(ImportProblem problem);
    // Every problem found, kept or not.
    std::size_t ProblemCount() const { return problems.size() + moreProblems; }
    // One line per problem, "FILE:LINE: column COLUMN: MESSAGE", or the counts.
    std::string Text() const;
};

} // namespace harvo::server
