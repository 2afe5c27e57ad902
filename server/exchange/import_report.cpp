/*
 * Gathers the problems of an import up to a fixed number, counts the rest, and words the outcome
 * as either the row counts or the list of problems.
 */
#include "server/exchange/import_report.h"

#include <utility>

namespace harvo::server {

void ImportReport::Add(ImportProblem problem) {
    if (problems.size() < kKeptProblems) {
        problems.push_back(std::move(problem));
    } else {
        // ok() may look at the kept problems alone, because counting starts only when that list is
        // full.
        ++moreProblems;
    }
}

std::string ImportReport::Text() const {
    if (ok()) {
        return std::to_string(added) + " added, " + std::to_string(changed) + " changed, " +
               std::to_string(unchanged) + " unchanged\n";
    }
    std::string text;
    for (const ImportProblem& problem : problems) {
        text += problem.file + ":" + std::to_string(problem.line) + ": ";
        if (!problem.column.empty()) {
            text += "column " + problem.column + ": ";
        }
        text += problem.message + "\n";
    }
    if (moreProblems > 0) {
        text += "and " + std::to_string(moreProblems) + " more problems\n";
    }
    text += "nothing was changed\n";
    return text;
}

} // namespace harvo::server
