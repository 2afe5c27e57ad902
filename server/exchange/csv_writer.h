#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harvo::server {

// Whether a field is free text that a spreadsheet might run as a formula, or
// a number the program wrote itself.
enum class CsvCell { Text, Number };

// Writes CSV by RFC 4180: CRLF after every record, a field quoted when it
// holds a comma, quote, CR or LF, quotes doubled. A text field that a
// spreadsheet would take for a formula (it starts with =, +, -, @, a tab or a
// CR, after any apostrophes) gets one more apostrophe in front, so opening an
// export never runs what somebody typed into a description; the importer
// takes that apostrophe off again, so an export reads back unchanged.
class CsvWriter final {
public:
    void Add(std::string_view field, CsvCell cell = CsvCell::Text);
    void EndRecord();
    void AddRecord(const std::vector<std::string>& fields);

    const std::string& text() const { return m_text; }
    std::string Take() { return std::move(m_text); }

    // The guard alone, and its reversal for what an import reads.
    static std::string GuardFormula(std::string_view text);
    static std::string UnguardFormula(std::string_view text);

private:
    std::string m_text;
    bool m_firstField = true;
};

} // namespace harvo::server
