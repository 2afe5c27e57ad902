/*
 * Loads CSV files into the store under one write transaction that is committed only when the
 * report of the whole call is clean of problems. Import walks the kinds in their order and gives
 * each matching file to a FileImport, whose Run checks the header, turns each record into a typed
 * Row and hands it to the method for its kind. Those methods resolve codes to ids, compare with
 * what is stored, and insert, update or leave the row. Since later rows look up what earlier ones
 * wrote, parents must come before children. The report and the set of newly added pick lists are
 * shared by the files of a call; repeated keys are tracked per file.
 */
#include "server/exchange/warehouse_importer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "server/engines/sqlite/sqlite_connection.h"
#include "server/exchange/csv_kinds.h"
#include "server/exchange/csv_reader.h"
#include "server/exchange/csv_writer.h"

namespace harvo::server {

namespace {

// Numbers above these are typing mistakes, not stock.
constexpr std::int64_t kMaxCount = 1'000'000'000;
// Upper bound for CsvType::Number, while kMaxCount bounds CsvType::Count. Both lie well inside 64
// bits, so a longer run of digits is caught by the bound or by from_chars running out of range.
constexpr std::int64_t kMaxNumber = 1'000'000'000'000'000;

// Counts the bytes that start a character, skipping UTF-8 continuation bytes (binary 10xxxxxx). An
// e with an acute accent stored as the two bytes c3 a9 counts as 1, so a column's maxLength is a
// limit on code points, not bytes.
std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// With lineBreaks set, newline, carriage return and tab pass and other control bytes are still
// refused. Bytes from 0x80 up, the parts of multi-byte characters, are not looked at. Refusing
// 0x1f in text has a second use: the natural keys below are joined with that byte, so no field can
// contain the separator.
bool HasControl(std::string_view text, bool lineBreaks) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (lineBreaks && (c == '\n' || c == '\r' || c == '\t')) {
            continue;
        }
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

// Whether the first (or last) character of UTF-8 text is a blank of any
// script (a no-break space, an ideographic space) or an invisible format
// character (a zero-width space, a direction override, a byte-order mark):
// a code that ends in one cannot be told from one without it on a label or
// a screen, nor typed on the handheld.
bool InvisibleAt(std::string_view text, bool front) {
    // The text must not be empty, as both macros read at least one byte; CheckField returns on an
    // empty value before it gets here.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    UChar32 c = 0;
    if (front) {
        std::int32_t i = 0;
        U8_NEXT(bytes, i, length, c);
    } else {
        std::int32_t i = length;
        // Steps backwards from the end to the start of the last character, so a multi-byte blank
        // at the end is seen as one character and not as its last byte.
        U8_PREV(bytes, 0, i, c);
    }
    // The macros set c below zero on ill-formed UTF-8, so a code that starts or ends in a broken
    // sequence is refused as well.
    return c < 0 || u_isUWhiteSpace(c) || u_charType(c) == U_FORMAT_CHAR;
}

// Accepts only the ten-character form YYYY-MM-DD with a day that exists. 2024-02-29 passes,
// 2023-02-29 does not, and 1900-02-29 fails too, since 1900 divides by 100 but not by 400.
bool IsDate(std::string_view text) {
    // The length is tested first, so that reading positions 4 and 7 and cutting the three pieces
    // stay within the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    int parts[3] = {};
    const std::string_view pieces[3] = {text.substr(0, 4), text.substr(5, 2), text.substr(8, 2)};
    for (int i = 0; i < 3; ++i) {
        for (const char c : pieces[i]) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
        // Every character is a digit by now and a piece has at most four of them, so the
        // conversion cannot fail and its result is not checked.
        std::from_chars(pieces[i].data(), pieces[i].data() + pieces[i].size(), parts[i]);
    }
    const int year = parts[0];
    const int month = parts[1];
    const int day = parts[2];
    // The month has to be proved to lie in 1 to 12 here, because it indexes kDays below.
    if (year < 1900 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Makes a value fit for a problem message: control bytes become question marks, so a message stays
// on one line, and a value over 40 bytes is cut. One of 45 bytes shows its first 40 followed by
// three dots inside the closing quote.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (const char c : text.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

// The checked values of one row, by column name.
class Row final {
public:
    // True when the file's header names the column, even if this row's cell is blank. The merge
    // rules rest on this difference between absent and blank; Empty treats both alike.
    bool Has(std::string_view column) const { return m_values.contains(column); }
    bool Empty(std::string_view column) const {
        const auto found = m_values.find(column);
        return found == m_values.end() || found->second.empty;
    }
    // An absent column gives a reference to a shared empty string. For numeric columns the text is
    // the normalized spelling that CheckField stored, not the one in the file. The reference is
    // good until the row is set again or cleared.
    const std::string& Text(std::string_view column) const {
        static const std::string kNone;
        const auto found = m_values.find(column);
        return found == m_values.end() ? kNone : found->second.text;
    }
    // The fallback stands in for an absent column and for a blank cell alike. Text and date
    // columns carry 0 as their number.
    std::int64_t Number(std::string_view column, std::int64_t fallback = 0) const {
        const auto found = m_values.find(column);
        return found == m_values.end() || found->second.empty ? fallback : found->second.number;
    }
    std::optional<std::string> OptionalText(std::string_view column) const {
        if (Empty(column)) {
            return std::nullopt;
        }
        return Text(column);
    }

    // The map keeps a view of the column name, not a copy, so the name must outlive the row.
    // CheckField passes the name held by the CsvColumn, which lives longer than the Row in Run.
    void Set(std::string_view column, std::string text, std::int64_t number, bool empty) {
        m_values[column] = Value{std::move(text), number, empty};
    }
    void Clear() { m_values.clear(); }

private:
    struct Value {
        std::string text;
        std::int64_t number = 0;
        bool empty = true;
    };
    std::map<std::string_view, Value, std::less<>> m_values;
};

// What became of one row. Added, Changed and Unchanged are counted by Run; Refused goes with a
// problem already reported, so a method must not return it silently.
enum class Outcome { Added, Changed, Unchanged, Refused };

// Reads the text of one field into the row by its column's type; a problem
// text when it does not fit.
std::optional<std::string> CheckField(const CsvColumn& column, std::string_view raw, Row& row) {
    const bool text = column.type == CsvType::Code || column.type == CsvType::Text ||
                      column.type == CsvType::LongText;
    // Undoes the guard that the export puts before formula-like text, so an exported text comes
    // back as it was stored. Numbers, flags and dates are taken as they stand. Emptiness and
    // length are judged after this step.
    const std::string value = text ? CsvWriter::UnguardFormula(raw) : std::string(raw);
    if (value.empty()) {
        if (column.required) {
            return std::string("a value is required");
        }
        // Recorded as present but empty, so Has is true and Empty is true. For a text column that
        // means clearing the stored value, not keeping it.
        row.Set(column.name, "", 0, true);
        return std::nullopt;
    }
    switch (column.type) {
    case CsvType::Code:
    case CsvType::Text:
    case CsvType::LongText: {
        if (HasControl(value, column.type == CsvType::LongText)) {
            return std::string("control characters are not allowed");
        }
        // Only codes are held to this, because they are matched exactly; a name or description may
        // end in a blank.
        if (column.type == CsvType::Code &&
            (InvisibleAt(value, true) || InvisibleAt(value, false))) {
            return "blanks or invisible characters at the start or end of a code: " + Quoted(value);
        }
        const std::size_t length = CodePoints(value);
        if (length > column.maxLength) {
            return "longer than " + std::to_string(column.maxLength) + " characters (" +
                   std::to_string(length) + ")";
        }
        row.Set(column.name, value, 0, false);
        return std::nullopt;
    }
    case CsvType::Count:
    case CsvType::Number:
    case CsvType::Flag: {
        std::int64_t number = 0;
        // Needed beside from_chars, which stops at the first character it cannot use and would
        // take 12 from 12a without an error.
        const bool digits = value.find_first_not_of("0123456789") == std::string::npos;
        const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
        // The smallest and largest values by type: a Number runs from 1, as it identifies
        // something, a Count from 0 to kMaxCount, and a Flag is 0 or 1.
        const std::int64_t low = column.type == CsvType::Number ? 1 : 0;
        const std::int64_t high = column.type == CsvType::Flag    ? 1
                                  : column.type == CsvType::Count ? kMaxCount
                                                                  : kMaxNumber;
        // A well-formed negative such as -5 gets its own message. A lone minus sign or -5x does
        // not parse to the end and falls through to the range message below.
        if (value.starts_with('-') && parsed.ec == std::errc() &&
            parsed.ptr == value.data() + value.size()) {
            return "must not be negative: " + Quoted(value);
        }
        if (!digits || parsed.ec != std::errc() || number < low || number > high) {
            if (column.type == CsvType::Flag) {
                return "must be 0 or 1: " + Quoted(value);
            }
            return "must be a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ": " + Quoted(value);
        }
        // Kept as the number's own spelling, so that 7 and 007 are one key
        // in this file as they are one row in the store.
        row.Set(column.name, std::to_string(number), number, false);
        return std::nullopt;
    }
    case CsvType::Date:
        if (!IsDate(value)) {
            return "must be a date YYYY-MM-DD: " + Quoted(value);
        }
        row.Set(column.name, value, 0, false);
        return std::nullopt;
    }
    // Reached only by a column type that has no case above; a new CsvType needs its own case, or
    // its non-empty values are refused here.
    return std::string("unreadable");
}

// The identifier found by a query with one row of one integer, or nothing.
template <typename... Args>
std::optional<std::int64_t> Lookup(SqliteConnection& db, std::string_view sql,
                                   const Args&... args) {
    // The arguments are bound from left to right, the first to ?1, the second to ?2, as the comma
    // fold keeps their order. Only the first result row is read, so the query should match one row
    // at most or ask merely whether a row exists.
    auto query = db.Prepare(sql);
    int index = 0;
    (query.Bind(++index, args), ...);
    if (!query.Step()) {
        return std::nullopt;
    }
    return query.Int(0);
}

// Keeps NULL apart from an empty text, which matters when a stored last delivery date is compared
// with the one from the file.
std::optional<std::string> Optional(const SqliteStatement& row, int column) {
    if (row.IsNull(column)) {
        return std::nullopt;
    }
    return row.Text(column);
}

// A snapshot of one stored pick list, taken by FindPickList. It does not follow later updates, so
// each row reads it anew.
struct PickListState {
    std::int64_t id = 0;
    std::int64_t stockroomId = 0;
    std::optional<std::int64_t> areaId;
    std::optional<std::int64_t> deviceId;
    std::int64_t status = 10;
    // Added by this import: its lines, modifications and emblems come with
    // it whatever state it is in.
    bool addedNow = false;
};

// The pick list and line a row of a line's modifications or emblems names.
struct PickLineOfRow {
    PickListState list;
    std::int64_t lineId = 0;
};

// A pick list's status as the handheld knows it.
constexpr std::int64_t kListOpen = 10;
// A list in this state must name a device, and it accepts changes from a file only if this same
// import added it.
constexpr std::int64_t kListPicking = 20;
constexpr std::int64_t kListFinished = 30;

// Store ids that together identify a stock line, and the goods and place of a pick line. Customer
// 0 stands for general stock and is a real key value, not a missing one.
struct LineKey {
    std::int64_t location = 0, product = 0, size = 0, grade = 0, customer = 0;
};

// Loads the rows of one file; keeps the problems of every row.
class FileImport final {
public:
    // Holds references and a view rather than copies, so the database, kind, file name, report and
    // set must outlive the object. Import builds one for each file and drops it after Run.
    FileImport(SqliteConnection& db, const CsvKind& kind, std::string_view file,
               ImportReport& report, std::unordered_set<std::int64_t>& addedLists)
        : m_db(db), m_kind(kind), m_file(file), m_report(report), m_addedLists(addedLists) {}

    void Run(std::string_view text);

private:
    // The report takes its line from m_line, so that must be set before anything can fail. The
    // flag set here lets a method look up several references, report each bad one, and refuse the
    // row once at the end.
    void Problem(std::string_view column, std::string message) {
        m_report.Add(
            ImportProblem{std::string(m_file), m_line, std::string(column), std::move(message)});
        m_rowBad = true;
    }
    // The natural key of the row in this file, checked for repeats.
    bool FirstOfKey(std::string key, std::string_view column);

    Outcome Apply(const Row& row);
    Outcome Plant(const Row& row);
    Outcome Stockroom(const Row& row);
    Outcome Area(const Row& row);
    Outcome Device(const Row& row);
    Outcome Location(const Row& row);
    Outcome Catalogue(const Row& row, std::string_view table);
    Outcome Customer(const Row& row);
    Outcome Stock(const Row& row);
    Outcome UniqueItem(const Row& row);
    Outcome PickList(const Row& row);
    Outcome PickLine(const Row& row);
    Outcome Modification(const Row& row);
    Outcome Emblem(const Row& row);

    // References by their codes; each reports a problem when unknown.
    std::optional<std::int64_t> PlantId(const Row& row);
    std::optional<std::int64_t> StockroomId(std::int64_t plant, const Row& row,
                                            std::string_view column);
    std::optional<std::int64_t> AreaOf(std::int64_t stockroom, const Row& row,
                                       std::string_view column);
    std::optional<std::int64_t> CatalogueId(std::string_view table, std::string_view column,
                                            const Row& row);
    std::optional<std::int64_t> CustomerId(const Row& row);
    std::optional<std::int64_t> LocationId(std::int64_t plant, const Row& row,
                                           std::int64_t* stockroom = nullptr,
                                           std::optional<std::int64_t>* area = nullptr);
    std::optional<PickListState> FindPickList(std::int64_t plant, const Row& row);
    // Nothing when the list or the line is unknown (reported).
    std::optional<PickLineOfRow> FindPickLineOfRow(std::int64_t plant, const Row& row);
    // The location, product, size, grade and customer of a stock or pick
    // line; nothing when any is unknown (each reported).
    std::optional<LineKey> Resolve(std::int64_t plant, const Row& row,
                                   std::int64_t* stockroom = nullptr,
                                   std::optional<std::int64_t>* area = nullptr);
    // With create set, the result holds an id whether the line was there before or not; without
    // it, an empty result means no such line.
    std::optional<std::int64_t> StockLine(const LineKey& key, bool create);
    bool PickListOpen(const PickListState& list, std::string_view column);
    void Ledger(std::int64_t stockLine, std::int64_t delta,
                std::optional<std::int64_t> item = std::nullopt);

    SqliteConnection& m_db;
    const CsvKind& m_kind;
    std::string_view m_file;
    ImportReport& m_report;
    // The pick lists this import added, in every file of the call.
    std::unordered_set<std::int64_t>& m_addedLists;
    // Line of the record in hand, as the reader numbers it. FirstOfKey also stores it, to name the
    // earlier row of a repeat.
    std::size_t m_line = 0;
    // Set by Problem and reset for each record. It tells a failed lookup from an optional value
    // that is properly empty.
    bool m_rowBad = false;
    // Natural key to the line where it first appeared. It belongs to one file, so a row repeated
    // in a second file of the same kind is not a repeat here; it is compared with what the first
    // file stored.
    std::unordered_map<std::string, std::size_t> m_keys;
};

// Works in three stages: read the whole text, settle the header, then take the records one at a
// time. A failure in the first two ends the file, while a bad record is only skipped, so one run
// can report problems from many rows.
void FileImport::Run(std::string_view text) {
    // The report is shared with the files before this one, so the header is judged by whether the
    // count has grown, not by whether it is zero.
    const std::size_t problemsBefore = m_report.ProblemCount();
    const CsvReader::Result read = CsvReader::Read(text);
    if (read.problem) {
        m_line = read.problem->line;
        Problem("", read.problem->message);
        return;
    }
    if (read.records.empty()) {
        m_line = 1;
        Problem("", "the file is empty: the first line must name the columns");
        return;
    }
    // The header: every column known, none twice, every required one there.
    const CsvRecord& header = read.records.front();
    m_line = header.line;
    // Points into the kind's columns, in the order of the file. This allows any column order and
    // lets the searches below compare by address.
    std::vector<const CsvColumn*> columns;
    for (const std::string& name : header.fields) {
        const CsvColumn* found = nullptr;
        for (const CsvColumn& column : m_kind.columns) {
            if (column.name == name) {
                found = &column;
            }
        }
        if (found == nullptr) {
            Problem(name, "unknown column");
        } else if (std::find(columns.begin(), columns.end(), found) != columns.end()) {
            Problem(name, "the column is named twice");
        }
        // An unknown column puts a null here to keep the positions aligned. It is not
        // dereferenced, because its problem ends the method before the first row.
        columns.push_back(found);
    }
    for (const CsvColumn& column : m_kind.columns) {
        if (column.required &&
            std::find(columns.begin(), columns.end(), &column) == columns.end()) {
            Problem(column.name, "required column missing from the first line");
        }
    }
    // The rows of a file with a bad first line cannot be read; other files'
    // problems do not keep this one's from being found.
    if (m_report.ProblemCount() != problemsBefore) {
        return;
    }
    Row row;
    for (std::size_t r = 1; r < read.records.size(); ++r) {
        const CsvRecord& record = read.records[r];
        m_line = record.line;
        m_rowBad = false;
        // One Row serves all records, so it is emptied to keep a value of the previous row from
        // showing through.
        row.Clear();
        // Fields are matched to columns by position, so a record with too few or too many cannot
        // be assigned and is skipped whole.
        if (record.fields.size() != columns.size()) {
            Problem("", std::to_string(record.fields.size()) +
                            " fields where the first line names " + std::to_string(columns.size()));
            continue;
        }
        // Goes on after a bad field, so that one pass reports all the bad cells of a row.
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (auto problem = CheckField(*columns[c], record.fields[c], row)) {
                Problem(columns[c]->name, std::move(*problem));
            }
        }
        // Such a row is neither applied nor entered in m_keys. Rows that refer to it may then be
        // reported as naming something unknown.
        if (m_rowBad) {
            continue;
        }
        switch (Apply(row)) {
        case Outcome::Added:
            ++m_report.added;
            break;
        case Outcome::Changed:
            ++m_report.changed;
            break;
        case Outcome::Unchanged:
            ++m_report.unchanged;
            break;
        case Outcome::Refused:
            break;
        }
    }
}

bool FileImport::FirstOfKey(std::string key, std::string_view column) {
    const auto [found, added] = m_keys.emplace(std::move(key), m_line);
    if (!added) {
        Problem(column, "the same row as line " + std::to_string(found->second));
    }
    return added;
}

// Chooses the method by the kind's name, so the spellings here must match those of the CSV kinds.
// A new importable kind needs a branch, or each row that passes its field checks ends at the
// problem below.
Outcome FileImport::Apply(const Row& row) {
    const std::string_view kind = m_kind.name;
    if (kind == "plants") {
        return Plant(row);
    }
    if (kind == "stockrooms") {
        return Stockroom(row);
    }
    if (kind == "areas") {
        return Area(row);
    }
    if (kind == "devices") {
        return Device(row);
    }
    if (kind == "locations") {
        return Location(row);
    }
    if (kind == "products" || kind == "sizes" || kind == "grades") {
        // For these three kinds the kind's name is also the table's name, so it is passed on as
        // the table.
        return Catalogue(row, kind);
    }
    if (kind == "customers") {
        return Customer(row);
    }
    if (kind == "stock") {
        return Stock(row);
    }
    if (kind == "unique-items") {
        return UniqueItem(row);
    }
    if (kind == "pick-lists") {
        return PickList(row);
    }
    if (kind == "pick-lines") {
        return PickLine(row);
    }
    if (kind == "modifications") {
        return Modification(row);
    }
    if (kind == "emblems") {
        return Emblem(row);
    }
    Problem("", "this kind cannot be imported");
    return Outcome::Refused;
}

// A column absent from the file keeps what is stored; a new row takes the
// default.
std::string Merge(const Row& row, std::string_view column, const std::string& stored) {
    // A column that is named but blank gives an empty text, so a blank cell clears the stored one.
    return row.Has(column) ? row.Text(column) : stored;
}
// Unlike Merge, a blank cell keeps the stored number. With 5 stored, an absent column and a blank
// cell both give 5, while a cell of 0 gives 0.
std::int64_t MergeNumber(const Row& row, std::string_view column, std::int64_t stored) {
    return row.Has(column) && !row.Empty(column) ? row.Number(column) : stored;
}

// Reads the plant column, so it serves the kinds that belong to a plant; Plant itself uses the
// code column and does its own lookup.
std::optional<std::int64_t> FileImport::PlantId(const Row& row) {
    const auto id = Lookup(m_db, "SELECT id FROM plants WHERE code = ?1", row.Text("plant"));
    if (!id) {
        Problem("plant", "unknown plant " + Quoted(row.Text("plant")));
    }
    return id;
}

// Stockroom codes are looked up within a plant, so the plant's id must be known first. The column
// is a parameter because devices name theirs default_stockroom.
std::optional<std::int64_t> FileImport::StockroomId(std::int64_t plant, const Row& row,
                                                    std::string_view column) {
    const auto id = Lookup(m_db, "SELECT id FROM stockrooms WHERE plant_id = ?1 AND code = ?2",
                           plant, row.Text(column));
    if (!id) {
        Problem(column, "unknown stockroom " + Quoted(row.Text(column)) + " in plant " +
                            Quoted(row.Text("plant")));
    }
    return id;
}

// The area named in `column` of a stockroom: required where the stockroom
// has areas, refused where it has none.
std::optional<std::int64_t> FileImport::AreaOf(std::int64_t stockroom, const Row& row,
                                               std::string_view column) {
    const bool hasAreas =
        Lookup(m_db, "SELECT has_areas FROM stockrooms WHERE id = ?1", stockroom).value_or(0) != 0;
    // An empty result has two meanings: no area is needed, or a problem was reported. Callers that
    // accept a missing area must check m_rowBad to tell them apart.
    if (row.Empty(column)) {
        if (hasAreas) {
            Problem(column, "the stockroom has areas: one must be given");
        }
        return std::nullopt;
    }
    if (!hasAreas) {
        Problem(column, "the stockroom has no areas");
        return std::nullopt;
    }
    const auto id = Lookup(m_db, "SELECT id FROM areas WHERE stockroom_id = ?1 AND code = ?2",
                           stockroom, row.Text(column));
    if (!id) {
        Problem(column, "unknown area " + Quoted(row.Text(column)) + " in this stockroom");
    }
    return id;
}

// The table decides the query and the column names the cell to read, as in products and product. A
// table other than products or sizes is taken as grades. Table names cannot be bound as
// parameters, hence the separate constant texts.
std::optional<std::int64_t> FileImport::CatalogueId(std::string_view table, std::string_view column,
                                                    const Row& row) {
    std::optional<std::int64_t> id;
    if (table == "products") {
        id = Lookup(m_db, "SELECT id FROM products WHERE code = ?1", row.Text(column));
    } else if (table == "sizes") {
        id = Lookup(m_db, "SELECT id FROM sizes WHERE code = ?1", row.Text(column));
    } else {
        id = Lookup(m_db, "SELECT id FROM grades WHERE code = ?1", row.Text(column));
    }
    if (!id) {
        Problem(column, "unknown " + std::string(column) + " " + Quoted(row.Text(column)));
    }
    return id;
}

// customers.id of the row's customer number; 0 (general stock) when empty.
std::optional<std::int64_t> FileImport::CustomerId(const Row& row) {
    if (row.Empty("customer")) {
        // This is a filled optional holding 0, so the check in Resolve does not mistake general
        // stock for a failed lookup.
        return 0;
    }
    const auto id =
        Lookup(m_db, "SELECT id FROM customers WHERE number = ?1", row.Number("customer"));
    if (!id) {
        Problem("customer", "unknown customer " + row.Text("customer"));
    }
    return id;
}

// Finds the place by its scan code within the plant. The two optional outputs are written only on
// success, and let PickLine check the stockroom and area without a second query; Stock and
// UniqueItem leave them null.
std::optional<std::int64_t> FileImport::LocationId(std::int64_t plant, const Row& row,
                                                   std::int64_t* stockroom,
                                                   std::optional<std::int64_t>* area) {
    auto query = m_db.Prepare(
        "SELECT id, stockroom_id, area_id FROM locations WHERE plant_id = ?1 AND scan_code = ?2");
    query.Bind(1, plant).Bind(2, row.Text("location"));
    if (!query.Step()) {
        Problem("location", "unknown location " + Quoted(row.Text("location")) + " in plant " +
                                Quoted(row.Text("plant")));
        return std::nullopt;
    }
    if (stockroom != nullptr) {
        *stockroom = query.Int(1);
    }
    if (area != nullptr) {
        *area = query.OptionalInt(2);
    }
    return query.Int(0);
}

// Reports nothing when the list is missing, because PickList takes that as a new list. The other
// callers report it themselves. Pick lists carry no plant of their own, so the plant is reached
// through the stockroom.
std::optional<PickListState> FileImport::FindPickList(std::int64_t plant, const Row& row) {
    auto query = m_db.Prepare("SELECT pl.id, pl.stockroom_id, pl.area_id, pl.device_id, "
                              "pl.status FROM pick_lists pl JOIN stockrooms s ON s.id = "
                              "pl.stockroom_id WHERE s.plant_id = ?1 AND pl.number = ?2");
    // The list's own file calls this column number, while the files of lines, modifications and
    // emblems refer to it as list.
    query.Bind(1, plant).Bind(2, row.Number(m_kind.name == "pick-lists" ? "number" : "list"));
    if (!query.Step()) {
        return std::nullopt;
    }
    const std::int64_t id = query.Int(0);
    return PickListState{id,
                         query.Int(1),
                         query.OptionalInt(2),
                         query.OptionalInt(3),
                         query.Int(4),
                         m_addedLists.contains(id)};
}

// Needs the list before the line, since a line's sequence counts only within its list. The list
// state is returned along with the line so that callers can ask PickListOpen.
std::optional<PickLineOfRow> FileImport::FindPickLineOfRow(std::int64_t plant, const Row& row) {
    const auto list = FindPickList(plant, row);
    if (!list) {
        Problem("list", "unknown pick list " + row.Text("list"));
        return std::nullopt;
    }
    const auto line = Lookup(m_db,
                             "SELECT id FROM pick_lines WHERE pick_list_id = ?1 AND "
                             "sequence = ?2",
                             list->id, row.Number("line"));
    if (!line) {
        Problem("line", "unknown pick line " + row.Text("line") + " of list " + row.Text("list"));
        return std::nullopt;
    }
    return PickLineOfRow{*list, *line};
}

// Callers ask this only after they have found a real difference. A row that repeats what a
// finished list already holds therefore counts as unchanged and raises no problem. Lists added by
// this import pass in any state, or their lines could not be loaded.
bool FileImport::PickListOpen(const PickListState& list, std::string_view column) {
    if (list.status == kListOpen || list.addedNow) {
        return true;
    }
    Problem(column, list.status == 20
                        ? "the pick list is being picked on a handheld and cannot be changed"
                        : "the pick list is finished and cannot be changed");
    return false;
}

std::optional<LineKey> FileImport::Resolve(std::int64_t plant, const Row& row,
                                           std::int64_t* stockroom,
                                           std::optional<std::int64_t>* area) {
    // All five lookups run before the result is tested, so a row with an unknown size and an
    // unknown grade reports both.
    const auto location = LocationId(plant, row, stockroom, area);
    const auto product = CatalogueId("products", "product", row);
    const auto size = CatalogueId("sizes", "size", row);
    const auto grade = CatalogueId("grades", "grade", row);
    const auto customer = CustomerId(row);
    if (!location || !product || !size || !grade || !customer) {
        return std::nullopt;
    }
    return LineKey{*location, *product, *size, *grade, *customer};
}

// A line is identified by all five ids, so the same product, size and grade in one place for two
// customers makes two lines.
std::optional<std::int64_t> FileImport::StockLine(const LineKey& key, bool create) {
    if (const auto id = Lookup(m_db,
                               "SELECT id FROM stock_lines WHERE location_id = ?1 AND product_id "
                               "= ?2 AND size_id = ?3 AND grade_id = ?4 AND customer_id = ?5",
                               key.location, key.product, key.size, key.grade, key.customer)) {
        return id;
    }
    if (!create) {
        return std::nullopt;
    }
    // Starts at quantity 0, leaving the caller to set the amount and write the ledger entry that
    // accounts for it.
    m_db.Prepare("INSERT INTO stock_lines (location_id, product_id, size_id, grade_id, "
                 "customer_id, quantity) VALUES (?1, ?2, ?3, ?4, ?5, 0)")
        .Bind(1, key.location)
        .Bind(2, key.product)
        .Bind(3, key.size)
        .Bind(4, key.grade)
        .Bind(5, key.customer)
        .Run();
    return m_db.LastInsertId();
}

// Books a change made by the import: delta is the signed difference, not the new total. No device
// is named, as no handheld did it, and the operation and kind mark the entry as an import. The
// item is bound only for unique items.
void FileImport::Ledger(std::int64_t stockLine, std::int64_t delta,
                        std::optional<std::int64_t> item) {
    m_db.Prepare("INSERT INTO ledger (device_id, operation, kind, stock_line_id, delta, "
                 "unique_item_id) VALUES (NULL, 'IMPORT', 'import', ?1, ?2, ?3)")
        .Bind(1, stockLine)
        .Bind(2, delta)
        .Bind(3, item)
        .Run();
}

// Matches on the plant code. A known plant gets a field-by-field merge, so a file with only code
// and city can change the city and leave the other fields alone.
Outcome FileImport::Plant(const Row& row) {
    if (!FirstOfKey(row.Text("code"), "code")) {
        return Outcome::Refused;
    }
    auto query = m_db.Prepare(
        "SELECT id, name, street, city, zip, state, uses_areas FROM plants WHERE code = ?1");
    query.Bind(1, row.Text("code"));
    if (!query.Step()) {
        // Columns missing from the file come out as empty texts here, and a new plant uses areas
        // unless the file says otherwise.
        m_db.Prepare("INSERT INTO plants (code, name, street, city, zip, state, uses_areas) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .Bind(1, row.Text("code"))
            .Bind(2, row.Text("name"))
            .Bind(3, row.Text("street"))
            .Bind(4, row.Text("city"))
            .Bind(5, row.Text("zip"))
            .Bind(6, row.Text("state"))
            .Bind(7, row.Number("uses_areas", 1))
            .Run();
        return Outcome::Added;
    }
    const std::int64_t id = query.Int(0);
    // These values, the names below and the columns of the SELECT are parallel lists, so a new
    // field has to go into all of them at the same position.
    const std::string stored[5] = {query.Text(1), query.Text(2), query.Text(3), query.Text(4),
                                   query.Text(5)};
    const std::int64_t usesAreas = query.Int(6);
    const std::string names[5] = {"name", "street", "city", "zip", "state"};
    std::string merged[5];
    bool same = true;
    for (int i = 0; i < 5; ++i) {
        merged[i] = Merge(row, names[i], stored[i]);
        same = same && merged[i] == stored[i];
    }
    const std::int64_t uses = MergeNumber(row, "uses_areas", usesAreas);
    // Without a difference nothing is written, so importing an unchanged export leaves the row
    // untouched.
    if (same && uses == usesAreas) {
        return Outcome::Unchanged;
    }
    m_db.Prepare("UPDATE plants SET name = ?2, street = ?3, city = ?4, zip = ?5, state = ?6, "
                 "uses_areas = ?7 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, merged[0])
        .Bind(3, merged[1])
        .Bind(4, merged[2])
        .Bind(5, merged[3])
        .Bind(6, merged[4])
        .Bind(7, uses)
        .Run();
    return Outcome::Changed;
}

Outcome FileImport::Stockroom(const Row& row) {
    const auto plant = PlantId(row);
    // The key check stands first in the condition, so a repeat is noticed even when the plant is
    // unknown. The separator keeps plant AB with code C apart from plant A with code BC.
    if (!FirstOfKey(row.Text("plant") + '\x1f' + row.Text("code"), "code") || !plant) {
        return Outcome::Refused;
    }
    auto query = m_db.Prepare(
        "SELECT id, description, has_areas FROM stockrooms WHERE plant_id = ?1 AND code = ?2");
    query.Bind(1, *plant).Bind(2, row.Text("code"));
    if (!query.Step()) {
        m_db.Prepare("INSERT INTO stockrooms (plant_id, code, description, has_areas) VALUES "
                     "(?1, ?2, ?3, ?4)")
            .Bind(1, *plant)
            .Bind(2, row.Text("code"))
            .Bind(3, row.Text("description"))
            .Bind(4, row.Number("has_areas", 0))
            .Run();
        return Outcome::Added;
    }
    const std::int64_t id = query.Int(0);
    const std::string description = Merge(row, "description", query.Text(1));
    const std::int64_t hasAreas = MergeNumber(row, "has_areas", query.Int(2));
    // The statement still stands on the stored row, so its columns can be read again for the
    // comparison.
    if (description == query.Text(1) && hasAreas == query.Int(2)) {
        return Outcome::Unchanged;
    }
    m_db.Prepare("UPDATE stockrooms SET description = ?2, has_areas = ?3 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, description)
        .Bind(3, hasAreas)
        .Run();
    return Outcome::Changed;
}

// An area has no fields beyond its key, so a row is either added or already there, and Changed
// does not occur.
Outcome FileImport::Area(const Row& row) {
    const auto plant = PlantId(row);
    // Without a plant id the stockroom cannot be looked up; skipping it leaves just the one
    // problem about the plant.
    const auto stockroom = plant ? StockroomId(*plant, row, "stockroom") : std::nullopt;
    if (!FirstOfKey(row.Text("plant") + '\x1f' + row.Text("stockroom") + '\x1f' + row.Text("code"),
                    "code") ||
        !stockroom) {
        return Outcome::Refused;
    }
    if (Lookup(m_db, "SELECT id FROM areas WHERE stockroom_id = ?1 AND code = ?2", *stockroom,
               row.Text("code"))) {
        return Outcome::Unchanged;
    }
    m_db.Prepare("INSERT INTO areas (stockroom_id, code) VALUES (?1, ?2)")
        .Bind(1, *stockroom)
        .Bind(2, row.Text("code"))
        .Run();
    return Outcome::Added;
}

// Resolves the default stockroom and area before it touches the device. A blank default area is
// accepted even where the stockroom has areas, because AreaOf is asked only about an area that is
// given.
Outcome FileImport::Device(const Row& row) {
    const auto plant = PlantId(row);
    if (!FirstOfKey(row.Text("plant") + '\x1f' + row.Text("code"), "code") || !plant) {
        return Outcome::Refused;
    }
    std::optional<std::int64_t> stockroom;
    std::string area;
    if (!row.Empty("default_stockroom")) {
        stockroom = StockroomId(*plant, row, "default_stockroom");
        if (!stockroom) {
            return Outcome::Refused;
        }
        if (!row.Empty("default_area")) {
            // The cell is known to be filled, so here an empty result can only mean a reported
            // problem.
            if (!AreaOf(*stockroom, row, "default_area")) {
                return Outcome::Refused;
            }
            // The device row stores the area's code, not its id; the lookup above served only to
            // check that the area exists.
            area = row.Text("default_area");
        }
    } else if (!row.Empty("default_area")) {
        Problem("default_area", "a default area needs a default stockroom");
        return Outcome::Refused;
    }
    auto query = m_db.Prepare("SELECT id, default_stockroom_id, default_area_code FROM devices "
                              "WHERE plant_id = ?1 AND code = ?2");
    query.Bind(1, *plant).Bind(2, row.Text("code"));
    if (!query.Step()) {
        m_db.Prepare("INSERT INTO devices (plant_id, code, default_stockroom_id, "
                     "default_area_code) VALUES (?1, ?2, ?3, ?4)")
            .Bind(1, *plant)
            .Bind(2, row.Text("code"))
            .Bind(3, stockroom)
            .Bind(4, area)
            .Run();
        return Outcome::Added;
    }
    const std::int64_t id = query.Int(0);
    // When the file does not name the default stockroom, the stored one must be put back before
    // the comparison, or the update would clear it.
    if (!row.Has("default_stockroom")) {
        stockroom = query.OptionalInt(1);
        area = Merge(row, "default_area", query.Text(2));
    }
    if (stockroom == query.OptionalInt(1) && area == query.Text(2)) {
        return Outcome::Unchanged;
    }
    m_db.Prepare(
            "UPDATE devices SET default_stockroom_id = ?2, default_area_code = ?3 WHERE id = ?1")
        .Bind(1, id)
        .Bind(2, stockroom)
        .Bind(3, area)
        .Run();
    return Outcome::Changed;
}

// Matches on plant and scan code; stockroom, area, row, place, sequence and last delivery are what
// a file can change. The row's references are resolved first, then it is compared, and a move to
// another stockroom is checked last.
Outcome FileImport::Location(const Row& row) {
    const auto plant = PlantId(row);
    if (!FirstOfKey(row.Text("plant") + '\x1f' + row.Text("scan_code"), "scan_code") || !plant) {
        return Outcome::Refused;
    }
    const auto stockroom = StockroomId(*plant, row, "stockroom");
    if (!stockroom) {
        return Outcome::Refused;
    }
    const auto area = AreaOf(*stockroom, row, "area");
    // Tests the flag instead of the area, since an empty area is right for a stockroom that has
    // none.
    if (m_rowBad) {
        return Outcome::Refused;
    }
    auto query = m_db.Prepare("SELECT id, stockroom_id, area_id, row_code, location_code, "
                              "sequence, last_delivery FROM locations WHERE plant_id = ?1 AND "
                              "scan_code = ?2");
    query.Bind(1, *plant).Bind(2, row.Text("scan_code"));
    if (!query.Step()) {
        auto insert = m_db.Prepare(
            "INSERT INTO locations (plant_id, stockroom_id, area_id, row_code, location_code, "
            "scan_code, sequence, last_delivery) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        insert.Bind(1, *plant)
            .Bind(2, *stockroom)
            .Bind(3, area)
            .Bind(4, row.Text("row"))
            .Bind(5, row.Text("place"))
            .Bind(6, row.Text("scan_code"))
            .Bind(7, row.Number("sequence"));
        if (const auto date = row.OptionalText("last_delivery")) {
            insert.Bind(8, *date);
        } else {
            // A missing date is stored as NULL, not as an empty text, so that it reads back as no
            // date in the comparison further down.
            insert.BindNull(8);
        }
        insert.Run();
        return Outcome::Added;
    }
    const std::int64_t id = query.Int(0);
    const std::string rowCode = Merge(row, "row", query.Text(3));
    const std::string place = Merge(row, "place", query.Text(4));
    const std::int64_t sequence = MergeNumber(row, "sequence", query.Int(5));
    // A blank cell removes the stored date, while an absent column keeps it.
    const std::optional<std::string> date =
        row.Has("last_delivery") ? row.OptionalText("last_delivery") : Optional(query, 6);
    if (*stockroom == query.Int(1) && area == query.OptionalInt(2) && rowCode == query.Text(3) &&
        place == query.Text(4) && sequence == query.Int(5) && date == Optional(query, 6)) {
        return Outcome::Unchanged;
    }
    // Applies only when the stockroom changes; a move to another area of the same one goes
    // through. Both tests are needed because unique items are counted by their present flag and do
    // not raise the line's quantity. A location whose lines are all at 0 and have no item present
    // may move.
    if (*stockroom != query.Int(1) &&
        Lookup(m_db,
               "SELECT 1 FROM stock_lines WHERE location_id = ?1 AND (quantity > 0 OR "
               "EXISTS (SELECT 1 FROM unique_items WHERE stock_line_id = stock_lines.id "
               "AND present = 1))",
               id)) {
        Problem("stockroom", "the location holds stock and cannot move to another stockroom");
        return Outcome::Refused;
    }
    auto update = m_db.Prepare("UPDATE locations SET stockroom_id = ?2, area_id = ?3, row_code = "
                               "?4, location_code = ?5, sequence = ?6, last_delivery = ?7 WHERE "
                               "id = ?1");
    update.Bind(1, id)
        .Bind(2, *stockroom)
        .Bind(3, area)
        .Bind(4, rowCode)
        .Bind(5, place)
        .Bind(6, sequence);
    if (date) {
        update.Bind(7, *date);
    } else {
        update.BindNull(7);
    }
    update.Run();
    return Outcome::Changed;
}

// One method for products, sizes and grades, which differ only in the SQL chosen from the table
// name. The description is the one field a file can change.
Outcome FileImport::Catalogue(const Row& row, std::string_view table) {
    if (!FirstOfKey(row.Text("code"), "code")) {
        return Outcome::Refused;
    }
    // The three tables have the same shape; their SQL texts stay constants.
    struct Sql {
        std::string_view find, insert, update;
    };
    static constexpr Sql kProducts{"SELECT id, description FROM products WHERE code = ?1",
                                   "INSERT INTO products (code, description) VALUES (?1, ?2)",
                                   "UPDATE products SET description = ?2 WHERE id = ?1"};
    static constexpr Sql kSizes{"SELECT id, description FROM sizes WHERE code = ?1",
                                "INSERT INTO sizes (code, description) VALUES (?1, ?2)",
                                "UPDATE sizes SET description = ?2 WHERE id = ?1"};
    static constexpr Sql kGrades{"SELECT id, description FROM grades WHERE code = ?1",
                                 "INSERT INTO grades (code, description) VALUES (?1, ?2)",
                                 "UPDATE grades SET description = ?2 WHERE id = ?1"};
    // Sizes and products are named; whatever else is passed uses the grades texts, in step with
    // CatalogueId.
    const Sql& sql = table == "products" ? kProducts : table == "sizes" ? kSizes : kGrades;
    auto query = m_db.Prepare(sql.find);
    query.Bind(1, row.Text("code"));
    if (!query.Step()) {
        m_db.Prepare(sql.insert).Bind(1, row.Text("code")).Bind(2, row.Text("description")).Run();
        return Outcome::Added;
    }
    const std::string description = Merge(row, "description", query.Text(1));
    if (description == query.Text(1)) {
        return Outcome::Unchanged;
    }
    m_db.Prepare(sql.update).Bind(1, query.Int(0)).Bind(2, description).Run();
    return Outcome::Changed;
}

// The key uses the normalized number, so 7 and 007 in one file are reported as the same customer.
// Name and order reference follow the merge rule for texts.
Outcome FileImport::Customer(const Row& row) {
    if (!FirstOfKey(row.Text("number"), "number")) {
        return Outcome::Refused;
    }
    auto query = m_db.Prepare("SELECT id, name, order_reference FROM customers WHERE number = ?1");
    query.Bind(1, row.Number("number"));
    if (!query.Step()) {
        m_db.Prepare("INSERT INTO customers (number, name, order_reference) VALUES (?1, ?2, ?3)")
            .Bind(1, row.Number("number"))
            .Bind(2, row.Text("name"))
            .Bind(3, row.Text("order_reference"))
            .Run();
        return Outcome::Added;
    }
    const std::string name = Merge(row, "name", query.Text(1));
    const std::string reference = Merge(row, "order_reference", query.Text(2));
    if (name == query.Text(1) && reference == query.Text(2)) {
        return Outcome::Unchanged;
    }
    m_db.Prepare("UPDATE customers SET name = ?2, order_reference = ?3 WHERE id = ?1")
        .Bind(1, query.Int(0))
        .Bind(2, name)
        .Bind(3, reference)
        .Run();
    return Outcome::Changed;
}

// Sets the quantity of a stock line to the file's figure; it does not add to it. Every change of
// quantity is booked in the ledger as the difference, so the entries move in step with the line.
Outcome FileImport::Stock(const Row& row) {
    const std::string key = row.Text("plant") + '\x1f' + row.Text("location") + '\x1f' +
                            row.Text("product") + '\x1f' + row.Text("size") + '\x1f' +
                            row.Text("grade") + '\x1f' + row.Text("customer");
    // Recorded before the references are resolved, so the key is built from codes and a repeat is
    // found even if one of them is unknown. A blank customer is a key part of its own, distinct
    // from any number.
    const bool first = FirstOfKey(key, "location");
    const auto plant = PlantId(row);
    const auto what = plant ? Resolve(*plant, row) : std::nullopt;
    if (!first || !what) {
        return Outcome::Refused;
    }
    const std::int64_t quantity = row.Number("quantity");
    const auto existing = StockLine(*what, false);
    if (!existing) {
        const auto created = StockLine(*what, true);
        // A new line at 0 is still created and counted as added, but it gets no ledger entry,
        // since nothing moved.
        if (quantity > 0) {
            m_db.Prepare("UPDATE stock_lines SET quantity = ?2 WHERE id = ?1")
                .Bind(1, *created)
                .Bind(2, quantity)
                .Run();
            Ledger(*created, quantity);
        }
        return Outcome::Added;
    }
    const std::int64_t stored =
        Lookup(m_db, "SELECT quantity FROM stock_lines WHERE id = ?1", *existing).value_or(0);
    if (stored == quantity) {
        return Outcome::Unchanged;
    }
    m_db.Prepare("UPDATE stock_lines SET quantity = ?2 WHERE id = ?1")
        .Bind(1, *existing)
        .Bind(2, quantity)
        .Run();
    // With 40 stored and 25 in the file the entry is -15; with 25 stored and 40 in the file it is
    // 15.
    Ledger(*existing, quantity - stored);
    return Outcome::Changed;
}

// Places a single coded item on a stock line. The code is looked up across all plants, the line is
// created if missing, and presence is booked in the ledger as plus or minus one. The line's
// quantity is not altered.
Outcome FileImport::UniqueItem(const Row& row) {
    const bool first = FirstOfKey(row.Text("code"), "code");
    const auto plant = PlantId(row);
    const auto what = plant ? Resolve(*plant, row) : std::nullopt;
    if (!first || !what) {
        return Outcome::Refused;
    }
    // An absent column or a blank cell means present for a new item. For a known item the absent
    // column is handled further down.
    const bool present = row.Number("present", 1) != 0;
    auto query = m_db.Prepare("SELECT ui.id, ui.stock_line_id, ui.present, l.plant_id FROM "
                              "unique_items ui JOIN stock_lines sl ON sl.id = ui.stock_line_id "
                              "JOIN locations l ON l.id = sl.location_id WHERE ui.code = ?1");
    query.Bind(1, row.Number("code"));
    const bool known = query.Step();
    // An item's plant is that of the location of its line. This check comes before StockLine, so a
    // refused row creates no line.
    if (known && query.Int(3) != *plant) {
        Problem("code", "this unique item belongs to another plant");
        return Outcome::Refused;
    }
    const auto line = StockLine(*what, true);
    if (!known) {
        m_db.Prepare("INSERT INTO unique_items (code, stock_line_id, present) VALUES (?1, ?2, ?3)")
            .Bind(1, row.Number("code"))
            .Bind(2, *line)
            .Bind(3, std::int64_t{present ? 1 : 0})
            .Run();
        if (present) {
            // The item's id is read while the arguments are evaluated, before Ledger inserts its
            // own row and changes the last insert id.
            Ledger(*line, 1, m_db.LastInsertId());
        }
        return Outcome::Added;
    }
    const std::int64_t item = query.Int(0);
    const std::int64_t storedLine = query.Int(1);
    const bool storedPresent = query.Int(2) != 0;
    // Without the column in the file the stored presence stays, so a file that only moves items
    // does not bring absent ones back.
    const bool nowPresent = row.Has("present") ? present : storedPresent;
    if (storedLine == *line && storedPresent == nowPresent) {
        return Outcome::Unchanged;
    }
    // Per stock line the ledger adds up to its items present: the item leaves
    // its old line and arrives at the new one.
    if (storedPresent) {
        Ledger(storedLine, -1, item);
    }
    m_db.Prepare("UPDATE unique_items SET stock_line_id = ?2, present = ?3 WHERE id = ?1")
        .Bind(1, item)
        .Bind(2, *line)
        .Bind(3, std::int64_t{nowPresent ? 1 : 0})
        .Run();
    if (nowPresent) {
        Ledger(*line, 1, item);
    }
    return Outcome::Changed;
}

// Adds a list with its status, or changes the stockroom, area and device of a known one. The
// status in the file is still validated for a known list but is neither compared nor written.
Outcome FileImport::PickList(const Row& row) {
    const bool first = FirstOfKey(row.Text("plant") + '\x1f' + row.Text("number"), "number");
    const auto plant = PlantId(row);
    if (!first || !plant) {
        return Outcome::Refused;
    }
    const auto stockroom = StockroomId(*plant, row, "stockroom");
    // Skipped when the stockroom is unknown, as areas belong to a stockroom. An empty area is told
    // from a failure by m_rowBad below.
    const auto area = stockroom ? AreaOf(*stockroom, row, "area") : std::nullopt;
    std::optional<std::int64_t> device;
    if (!row.Empty("device")) {
        device = Lookup(m_db, "SELECT id FROM devices WHERE plant_id = ?1 AND code = ?2", *plant,
                        row.Text("device"));
        if (!device) {
            Problem("device", "unknown device " + Quoted(row.Text("device")) + " in plant " +
                                  Quoted(row.Text("plant")));
        }
    }
    // A file without a status makes open lists.
    const std::int64_t status = row.Number("status", kListOpen);
    if (status != kListOpen && status != kListPicking && status != kListFinished) {
        Problem("status",
                "must be 10 (open), 20 (being picked) or 30 (finished): " + row.Text("status"));
    } else if (status == kListPicking && row.Empty("device")) {
        Problem("device", "a pick list being picked names the device picking it");
    }
    // After this point the stockroom is known to hold a value, since a failed lookup has set the
    // flag.
    if (m_rowBad) {
        return Outcome::Refused;
    }
    const auto list = FindPickList(*plant, row);
    // How far a list is picked is taken with the list when it is new here
    // (a warehouse carried over to a new file); a known list's progress is
    // what its handhelds did, and no file changes it.
    if (!list) {
        m_db.Prepare("INSERT INTO pick_lists (number, stockroom_id, area_id, device_id, status) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)")
            .Bind(1, row.Number("number"))
            .Bind(2, *stockroom)
            .Bind(3, area)
            .Bind(4, device)
            .Bind(5, status)
            .Run();
        // Remembered so that the line, modification and emblem files that follow in this call may
        // fill a list that is already being picked or finished.
        m_addedLists.insert(m_db.LastInsertId());
        return Outcome::Added;
    }
    // An absent column keeps the device; a blank cell takes it off the list.
    if (!row.Has("device")) {
        device = list->deviceId;
    }
    // Comes before the check for an open list, so an export can be read back over lists that are
    // being picked or finished as long as nothing differs.
    if (list->stockroomId == *stockroom && list->areaId == area && list->deviceId == device) {
        return Outcome::Unchanged;
    }
    if (!PickListOpen(*list, "number")) {
        return Outcome::Refused;
    }
    // Each line's location was checked against the list's stockroom when it was loaded, so
    // changing the stockroom under existing lines would break that rule. A list without lines may
    // still change.
    if (list->stockroomId != *stockroom &&
        Lookup(m_db, "SELECT 1 FROM pick_lines WHERE pick_list_id = ?1", list->id)) {
        Problem("stockroom", "the pick list has lines in its stockroom");
        return Outcome::Refused;
    }
    m_db.Prepare("UPDATE pick_lists SET stockroom_id = ?2, area_id = ?3, device_id = ?4 WHERE id "
                 "= ?1")
        .Bind(1, list->id)
        .Bind(2, *stockroom)
        .Bind(3, area)
        .Bind(4, device)
        .Run();
    return Outcome::Changed;
}

// Gathers the problems of a row in two rounds: first the list, the goods and the picked state,
// then the location against the list. Only a row that passes both and differs from the stored line
// is written.
Outcome FileImport::PickLine(const Row& row) {
    const bool first = FirstOfKey(
        row.Text("plant") + '\x1f' + row.Text("list") + '\x1f' + row.Text("sequence"), "sequence");
    const auto plant = PlantId(row);
    if (!first || !plant) {
        return Outcome::Refused;
    }
    const auto list = FindPickList(*plant, row);
    if (!list) {
        // Does not return yet, so unknown goods or a wrong picked state in the same row are
        // reported too.
        Problem("list",
                "unknown pick list " + row.Text("list") + " in plant " + Quoted(row.Text("plant")));
    }
    std::int64_t stockroom = 0;
    std::optional<std::int64_t> area;
    // Also fetches the stockroom and area of the location, which are compared with the list's
    // further down.
    const auto what = Resolve(*plant, row, &stockroom, &area);
    // A line is done exactly when it has a picked quantity, at most the
    // quantity to pick; a finished list has only done lines.
    const bool done = row.Number("done", 0) != 0;
    // The tests ask whether the picked cell is blank, not whether it is 0. With a quantity of 10,
    // done 1 and picked 12 is refused as more than asked, and picked 4 with done 0 is refused as a
    // line that should be done.
    if (done && row.Empty("picked")) {
        Problem("picked", "a done line needs the quantity picked");
    } else if (!done && !row.Empty("picked")) {
        Problem("done", "a line with a quantity picked is done");
    } else if (done && row.Number("picked") > row.Number("quantity")) {
        Problem("picked", "more than the quantity to pick (" + row.Text("quantity") + ")");
    } else if (list && list->addedNow && list->status == kListFinished && !done) {
        Problem("done", "the pick list is finished: every line of it is done");
    }
    if (!list || !what || m_rowBad) {
        return Outcome::Refused;
    }
    // The handheld finds a line's location only in the list's stockroom.
    if (stockroom != list->stockroomId || (list->areaId && area != list->areaId)) {
        // A list without an area takes locations from the whole of its stockroom; a list with one
        // takes only those of that area.
        Problem("location", "the location lies outside the pick list's stockroom and area");
        return Outcome::Refused;
    }
    auto query = m_db.Prepare("SELECT id, location_id, product_id, size_id, grade_id, "
                              "customer_id, quantity_to_pick, instructions, count_first FROM "
                              "pick_lines WHERE pick_list_id = ?1 AND sequence = ?2");
    query.Bind(1, list->id).Bind(2, row.Number("sequence"));
    const bool known = query.Step();
    // The stored row may be read only when Step found one, so a new line takes the file's values
    // and a known one merges.
    const std::string instructions =
        known ? Merge(row, "instructions", query.Text(7)) : row.Text("instructions");
    const std::int64_t countFirst =
        known ? MergeNumber(row, "count_first", query.Int(8)) : row.Number("count_first", 0);
    // Picked and done are left out of the comparison: for a known line they are what was done on
    // the handheld, and a file that differs only there counts as unchanged.
    if (known && query.Int(1) == what->location && query.Int(2) == what->product &&
        query.Int(3) == what->size && query.Int(4) == what->grade &&
        query.Int(5) == what->customer && query.Int(6) == row.Number("quantity") &&
        query.Text(7) == instructions && query.Int(8) == countFirst) {
        return Outcome::Unchanged;
    }
    if (!PickListOpen(*list, "list")) {
        return Outcome::Refused;
    }
    if (!known) {
        // The stock a done line took is already off the exported stock.
        auto insert = m_db.Prepare(
            "INSERT INTO pick_lines (pick_list_id, sequence, location_id, product_id, size_id, "
            "grade_id, customer_id, quantity_to_pick, instructions, count_first, "
            "quantity_picked, done) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        // The picked quantity is NULL for a line not done, which keeps no quantity apart from a
        // quantity of 0. No stock is deducted and no ledger entry is written for a done line.
        insert.Bind(1, list->id)
            .Bind(2, row.Number("sequence"))
            .Bind(3, what->location)
            .Bind(4, what->product)
            .Bind(5, what->size)
            .Bind(6, what->grade)
            .Bind(7, what->customer)
            .Bind(8, row.Number("quantity"))
            .Bind(9, instructions)
            .Bind(10, countFirst)
            .Bind(11, done ? std::optional<std::int64_t>(row.Number("picked")) : std::nullopt)
            .Bind(12, std::int64_t{done ? 1 : 0})
            .Run();
        return Outcome::Added;
    }
    // Leaves quantity_picked and done as they are, in line with the comparison above.
    m_db.Prepare("UPDATE pick_lines SET location_id = ?2, product_id = ?3, size_id = ?4, "
                 "grade_id = ?5, customer_id = ?6, quantity_to_pick = ?7, instructions = ?8, "
                 "count_first = ?9 WHERE id = ?1")
        .Bind(1, query.Int(0))
        .Bind(2, what->location)
        .Bind(3, what->product)
        .Bind(4, what->size)
        .Bind(5, what->grade)
        .Bind(6, what->customer)
        .Bind(7, row.Number("quantity"))
        .Bind(8, instructions)
        .Bind(9, countFirst)
        .Run();
    return Outcome::Changed;
}

// A modification is found by its sequence within the line, so its code can change as well as its
// description. Compare Emblem, where the code is the key.
Outcome FileImport::Modification(const Row& row) {
    const bool first = FirstOfKey(row.Text("plant") + '\x1f' + row.Text("list") + '\x1f' +
                                      row.Text("line") + '\x1f' + row.Text("sequence"),
                                  "sequence");
    const auto plant = PlantId(row);
    if (!first || !plant) {
        return Outcome::Refused;
    }
    const auto found = FindPickLineOfRow(*plant, row);
    if (!found) {
        return Outcome::Refused;
    }
    const PickListState& list = found->list;
    const std::int64_t line = found->lineId;
    auto query = m_db.Prepare("SELECT id, code, description FROM pick_line_modifications WHERE "
                              "pick_line_id = ?1 AND sequence = ?2");
    query.Bind(1, line).Bind(2, row.Number("sequence"));
    const bool known = query.Step();
    const std::string description =
        known ? Merge(row, "description", query.Text(2)) : row.Text("description");
    // A match returns before the list's state is asked, so repeating what is stored is accepted
    // for a list in any state.
    if (known && query.Text(1) == row.Text("code") && query.Text(2) == description) {
        return Outcome::Unchanged;
    }
    // The right to change a modification follows the list, not the line: it is refused once the
    // list is no longer open, unless this import added the list.
    if (!PickListOpen(list, "list")) {
        return Outcome::Refused;
    }
    if (!known) {
        m_db.Prepare("INSERT INTO pick_line_modifications (pick_line_id, sequence, code, "
                     "description) VALUES (?1, ?2, ?3, ?4)")
            .Bind(1, line)
            .Bind(2, row.Number("sequence"))
            .Bind(3, row.Text("code"))
            .Bind(4, description)
            .Run();
        return Outcome::Added;
    }
    m_db.Prepare("UPDATE pick_line_modifications SET code = ?2, description = ?3 WHERE id = ?1")
        .Bind(1, query.Int(0))
        .Bind(2, row.Text("code"))
        .Bind(3, description)
        .Run();
    return Outcome::Changed;
}

// An emblem is found by its code within the line, so a new code adds another emblem and only the
// description of a known one can change. An emblem left out of the file stays stored.
Outcome FileImport::Emblem(const Row& row) {
    const bool first = FirstOfKey(row.Text("plant") + '\x1f' + row.Text("list") + '\x1f' +
                                      row.Text("line") + '\x1f' + row.Text("code"),
                                  "code");
    const auto plant = PlantId(row);
    if (!first || !plant) {
        return Outcome::Refused;
    }
    const auto found = FindPickLineOfRow(*plant, row);
    if (!found) {
        return Outcome::Refused;
    }
    const PickListState& list = found->list;
    const std::int64_t line = found->lineId;
    auto query = m_db.Prepare(
        "SELECT id, description FROM pick_line_emblems WHERE pick_line_id = ?1 AND code = ?2");
    query.Bind(1, line).Bind(2, row.Text("code"));
    const bool known = query.Step();
    const std::string description =
        known ? Merge(row, "description", query.Text(1)) : row.Text("description");
    // The code is already equal, being part of the query, so the description alone decides.
    if (known && query.Text(1) == description) {
        return Outcome::Unchanged;
    }
    if (!PickListOpen(list, "list")) {
        return Outcome::Refused;
    }
    if (!known) {
        m_db.Prepare("INSERT INTO pick_line_emblems (pick_line_id, code, description) VALUES "
                     "(?1, ?2, ?3)")
            .Bind(1, line)
            .Bind(2, row.Text("code"))
            .Bind(3, description)
            .Run();
        return Outcome::Added;
    }
    m_db.Prepare("UPDATE pick_line_emblems SET description = ?2 WHERE id = ?1")
        .Bind(1, query.Int(0))
        .Bind(2, description)
        .Run();
    return Outcome::Changed;
}

} // namespace

// Loads all the files or reports why not. Files with problems do not stop the others from being
// read, so the caller gets the problems of the whole set in one report.
ImportReport WarehouseImporter::Import(SqliteConnection& db, const std::vector<ImportFile>& files) {
    ImportReport report;
    // Taken for writing before the first lookup and held over all files, so later files see the
    // rows of earlier ones before anything is committed.
    SqliteTransaction transaction(db, TransactionKind::Write);
    // Lives for the whole call because a list and its lines arrive in different files.
    std::unordered_set<std::int64_t> addedLists;
    // Files are loaded in the order of the kinds, so one call can hold a
    // whole warehouse whatever order the caller names the files in.
    for (const CsvKind& kind : CsvKinds()) {
        // Several files of one kind are allowed and are loaded in the order the caller gave them,
        // so for a key in two of them the later file is compared with what the earlier one wrote.
        for (const ImportFile& file : files) {
            if (file.kind == kind.name) {
                if (!kind.importable) {
                    report.Add(ImportProblem{file.name, 1, "",
                                             "the " + file.kind + " cannot be imported"});
                    continue;
                }
                // A new object for each file gives each its own repeated-key table, while the
                // report and the added lists carry on.
                FileImport(db, kind, file.name, report, addedLists).Run(file.text);
            }
        }
    }
    for (const ImportFile& file : files) {
        // Files of an unknown kind match nothing in the loop above and would otherwise be passed
        // over without a word; the problem reported here also keeps the call from being committed.
        if (FindCsvKind(file.kind) == nullptr) {
            report.Add(
                ImportProblem{file.name, 1, "", "unknown kind of file " + Quoted(file.kind)});
        }
    }
    if (report.ok()) {
        transaction.Commit();
    } else {
        // The transaction is left without a commit, so the counts of rows written so far are set
        // to zero; the problems stay in the report.
        report.added = report.changed = report.unchanged = 0;
    }
    return report;
}

} // namespace harvo::server
