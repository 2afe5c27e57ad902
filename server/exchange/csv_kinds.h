#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace harvo::server {

// What a column of an import file holds and how its text is checked.
enum class CsvType {
    Code,     // a code or name to scan or choose: no control characters, no blanks at its ends
    Text,     // free text on one line
    LongText, // free text that may hold line breaks (instructions)
    Count,    // a whole number from 0
    Number,   // a whole number from 1 (item codes, list numbers, sequences)
    Flag,     // 0 or 1
    Date,     // YYYY-MM-DD
};

struct CsvColumn {
    std::string_view name;
    CsvType type;
    // A required column must be in the header and hold a value in every row.
    bool required;
    // Longest text in characters (code points), for the text types.
    std::size_t maxLength = 0;
};

// One kind of file the warehouse imports and exports, with its columns in
// the order an export writes them. Kinds are listed in the order a whole
// warehouse must be loaded, references before what refers to them.
struct CsvKind {
    std::string_view name;
    std::span<const CsvColumn> columns;
    // The export-only ledger.
    bool importable = true;
};

std::span<const CsvKind> CsvKinds();
// The kind of this name, or null.
const CsvKind* FindCsvKind(std::string_view name);

} // namespace harvo::server
