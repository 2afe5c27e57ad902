#include "server/exchange/csv_reader.h"

#include <csv.h>

namespace harvo::server {

namespace {

// Where the line starting at `start` ends, after its line break: LF, CRLF or
// a CR alone, as a file saved by an old spreadsheet program ends its lines.
std::size_t LineEnd(std::string_view text, std::size_t start) {
    const std::size_t at = text.find_first_of("\r\n", start);
    if (at == std::string_view::npos) {
        return text.size();
    }
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// Whether the byte at `i` ends a line.
bool EndsLine(std::string_view text, std::size_t i) {
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

// The first line (1-based) of `text` holding a byte sequence that is not
// UTF-8, or 0 when all of it is. Overlong forms and surrogates count as bad.
std::size_t FirstLineOfBadUtf8(std::string_view text) {
    std::size_t line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (EndsLine(text, i)) {
            ++line;
        }
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (byte >= 0xc2 && byte <= 0xdf) {
            length = 2;
        } else if (byte >= 0xe0 && byte <= 0xef) {
            length = 3;
            low = byte == 0xe0 ? 0xa0 : 0x80;
            high = byte == 0xed ? 0x9f : 0xbf;
        } else if (byte >= 0xf0 && byte <= 0xf4) {
            length = 4;
            low = byte == 0xf0 ? 0x90 : 0x80;
            high = byte == 0xf4 ? 0x8f : 0xbf;
        } else {
            return line;
        }
        if (i + length > text.size()) {
            return line;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char from = k == 1 ? low : 0x80;
            const unsigned char to = k == 1 ? high : 0xbf;
            if (next < from || next > to) {
                return line;
            }
        }
        i += length;
    }
    return 0;
}

// Blanks are data: nothing is trimmed from a field.
int NoSpace(unsigned char) {
    return 0;
}

using Result = CsvReader::Result;

struct Collector {
    Result* result = nullptr;
    std::vector<std::string> fields;
    // The line the record in progress started on.
    std::size_t recordLine = 1;
};

bool IsBlank(std::string_view piece) {
    return piece.find_first_not_of("\r\n") == std::string_view::npos;
}

void OnField(void* data, std::size_t size, void* context) {
    auto& collector = *static_cast<Collector*>(context);
    collector.fields.emplace_back(static_cast<const char*>(data), data ? size : 0);
}

void OnRecord(int, void* context) {
    auto& collector = *static_cast<Collector*>(context);
    collector.result->records.push_back(
        CsvRecord{collector.recordLine, std::move(collector.fields)});
    collector.fields.clear();
}

} // namespace

bool CsvReader::IsUtf8(std::string_view text) {
    return FirstLineOfBadUtf8(text) == 0;
}

CsvReader::Result CsvReader::Read(std::string_view text) {
    Result result;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    if (const std::size_t bad = FirstLineOfBadUtf8(text)) {
        result.problem = CsvProblem{bad, "the file is not UTF-8 text"};
        return result;
    }
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < nul; ++i) {
            line += EndsLine(text, i) ? 1 : 0;
        }
        result.problem = CsvProblem{line, "the file holds a NUL byte"};
        return result;
    }
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        result.problem = CsvProblem{1, "out of memory"};
        return result;
    }
    csv_set_space_func(&parser, NoSpace);
    Collector collector;
    collector.result = &result;
    // Fed one physical line at a time, so each record knows its first line:
    // a record starts on the first line fed after the previous one ended
    // that is not blank (libcsv skips empty lines).
    std::size_t line = 1;
    bool betweenRecords = true;
    std::size_t start = 0;
    bool failed = false;
    while (start < text.size()) {
        const std::size_t end = LineEnd(text, start);
        const std::string_view piece = text.substr(start, end - start);
        if (betweenRecords) {
            collector.recordLine = line;
        }
        const std::size_t before = result.records.size();
        if (csv_parse(&parser, piece.data(), piece.size(), OnField, OnRecord, &collector) !=
            piece.size()) {
            failed = true;
            break;
        }
        if (result.records.size() != before) {
            betweenRecords = true;
        } else if (!IsBlank(piece)) {
            betweenRecords = false;
        }
        ++line;
        start = end;
    }
    if (!failed && csv_fini(&parser, OnField, OnRecord, &collector) != 0) {
        failed = true;
        // Only a quoted field that never ends fails at the end of the text.
        line = collector.recordLine;
    }
    if (failed) {
        const int error = csv_error(&parser);
        result.problem = CsvProblem{
            line, error == CSV_EPARSE ? std::string("malformed CSV: a quote out of place or a "
                                                    "quoted field that never ends")
                                      : std::string(csv_strerror(error))};
        result.records.clear();
    }
    csv_free(&parser);
    return result;
}

} // namespace harvo::server
