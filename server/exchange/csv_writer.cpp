/*
 * Builds CSV text in one string: Add sets a comma before a field unless it is the record's first,
 * EndRecord writes the line break and resets that flag, and text fields get their formula guard
 * before the check for quoting.
 */
#include "server/exchange/csv_writer.h"

namespace harvo::server {

namespace {

bool StartsFormula(std::string_view text) {
    // Leading apostrophes are looked through so that the guard can be undone exactly: =1 becomes
    // '=1, a typed '=1 becomes ''=1, and UnguardFormula takes one off each. A field such as 'abc
    // stays as it is both ways.
    const std::size_t first = text.find_first_not_of('\'');
    if (first == std::string_view::npos) {
        return false;
    }
    switch (text[first]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string CsvWriter::GuardFormula(std::string_view text) {
    return StartsFormula(text) ? "'" + std::string(text) : std::string(text);
}

std::string CsvWriter::UnguardFormula(std::string_view text) {
    if (text.starts_with('\'') && StartsFormula(text)) {
        text.remove_prefix(1);
    }
    return std::string(text);
}

void CsvWriter::Add(std::string_view field, CsvCell cell) {
    if (!m_firstField) {
        m_text += ',';
    }
    m_firstField = false;
    const std::string value = cell == CsvCell::Text ? GuardFormula(field) : std::string(field);
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        m_text += value;
        return;
    }
    m_text += '"';
    for (const char c : value) {
        if (c == '"') {
            m_text += '"';
        }
        m_text += c;
    }
    m_text += '"';
}

void CsvWriter::EndRecord() {
    m_text += "\r\n";
    m_firstField = true;
}

void CsvWriter::AddRecord(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        Add(field);
    }
    EndRecord();
}

} // namespace harvo::server
