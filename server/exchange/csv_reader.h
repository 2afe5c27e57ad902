#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harvo::server {

// One record of a CSV file: its fields and the line of the file it starts on
// (a quoted field may hold line breaks, so a record can span several lines).
struct CsvRecord {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

// Why a file could not be read as CSV, and the line where that was noticed.
struct CsvProblem {
    std::size_t line = 0;
    std::string message;
};

// Reads CSV text by RFC 4180 through libcsv in strict mode: fields separated
// by commas, records by CRLF, LF or a CR alone, fields with a comma, quote or line break
// quoted, quotes doubled. The text must be UTF-8; a leading byte-order mark,
// as spreadsheet programs write it, is dropped. Blanks around fields belong
// to the fields, and empty lines are skipped. Never throws for bad input.
class CsvReader final {
public:
    struct Result {
        std::vector<CsvRecord> records;
        std::optional<CsvProblem> problem;
    };

    static Result Read(std::string_view text);
    // Whether the text is well-formed UTF-8 (no overlong forms, no surrogates).
    static bool IsUtf8(std::string_view text);
};

} // namespace harvo::server
