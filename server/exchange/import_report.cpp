#include "server/exchange/import_report.h"

namespace harvo::server {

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
    text += "nothing was changed\n";
    return text;
}

} // namespace harvo::server
