/*
 * Turns the contents of a warehouse into one HTML page and puts that page on disk in place of the
 * previous one. WriteBarcodeSheet has SheetReader load the database and Render build the whole
 * page in memory before a temporary file is created. Render lets a SheetWriter append the plants
 * to one body string and count the codes without a barcode, then puts the head and a warning based
 * on that count in front. The file steps must run in the order create, write, replace, and
 * TemporaryFile cleans up after itself when one of them fails.
 */
#include "server/sheet/barcode_sheet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

#include "server/sheet/code128_svg.h"
#include "server/sheet/sheet_reader.h"
#include "wire/xml_escape.h"

namespace harvo::server {

namespace {

// The text ends inside an open body element, which Render closes at the end of the page. The class
// names pair with those SheetWriter writes, so a renamed class must change in both places. The
// rule for a plant section directly after another one starts the second and later plants on a new
// page, while the first follows the page header.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Harvo barcode sheet</title>
<style>
@page { size: A4; margin: 12mm; }
* { box-sizing: border-box; }
body { font-family: "Liberation Sans", Arial, Helvetica, sans-serif; font-size: 10pt;
  color: #000; background: #fff; margin: 0 auto; max-width: 186mm; }
h1 { font-size: 16pt; margin: 0 0 3mm; }
h2 { font-size: 13pt; margin: 6mm 0 2mm; border-bottom: 0.4mm solid #000;
  break-after: avoid; page-break-after: avoid; }
h3 { font-size: 11pt; margin: 4mm 0 2mm; break-after: avoid; page-break-after: avoid; }
h4 { font-size: 10pt; margin: 3mm 0 1.5mm; break-after: avoid; page-break-after: avoid; }
p { margin: 0 0 2mm; }
.plant + .plant { break-before: page; page-break-before: always; }
.labels { display: flex; flex-wrap: wrap; gap: 3mm; }
.label { margin: 0; padding: 2mm; border: 0.2mm solid #888; text-align: center;
  break-inside: avoid; page-break-inside: avoid; max-width: 100%; }
.label svg { display: block; margin: 0 auto 1mm; max-width: 100%; }
.label figcaption { display: flex; flex-direction: column; gap: 0.5mm; }
.code { font-family: "Liberation Mono", "Courier New", monospace; font-size: 11pt;
  font-weight: bold; white-space: pre-wrap; overflow-wrap: anywhere; }
.detail { font-size: 8.5pt; }
.nobarcode { border: 0.5mm dashed #000; max-width: 60mm; }
.nobar { font-weight: bold; text-transform: uppercase; letter-spacing: 0.3mm; }
.note, .warning { font-size: 8.5pt; font-style: italic; }
.warning { border: 0.5mm solid #000; padding: 2mm; font-size: 10pt; }
.empty { font-size: 12pt; border: 0.5mm solid #000; padding: 4mm; }
.flag { font-weight: bold; }
.howto ol { margin: 0 0 2mm; padding-left: 6mm; }
.howto h3 { margin-top: 2mm; }
table { border-collapse: collapse; width: 100%; font-size: 9pt; }
th, td { text-align: left; vertical-align: top; padding: 1mm 1.5mm; border-bottom: 0.2mm solid #aaa; }
th { border-bottom: 0.4mm solid #000; }
tr { break-inside: avoid; page-break-inside: avoid; }
td.number, th.number { text-align: right; }
td.code { font-size: 9pt; white-space: nowrap; }
@media screen { body { padding: 8mm; } }
</style>
</head>
<body>
<header>
<h1>Harvo barcode sheet</h1>
<p>Print this page (A4) and work the warehouse with a barcode scanner: scan a code
while the handheld waits for it, and the scanner types the code followed by Enter.</p>
</header>
)";

// Appended as ready markup, once per plant, so its entities must not go through AppendText. The
// section names it quotes are the headings SheetWriter writes, and "count first" is the note
// PickLists puts on a line, so a change of wording belongs in both places.
constexpr std::string_view kHowTo = R"(<section class="howto">
<h2>How to work the jobs by scanning</h2>
<h3>Picking</h3>
<ol>
<li>Choose the stockroom and area on the handheld and tap &ldquo;Start Picking&rdquo;. The handheld
receives the first open pick list of that area (see &ldquo;Open pick lists&rdquo;).</li>
<li>For each line, scan the barcode of the location the handheld shows (see &ldquo;Locations&rdquo;).</li>
<li>Confirm the picked quantity. A line marked &ldquo;count first&rdquo; asks for a stock count of its
location before it can be picked.</li>
</ol>
<h3>Stock count</h3>
<ol>
<li>Tap &ldquo;Stock Count&rdquo; and scan the barcode of the location to count.</li>
<li>Confirm the counted quantity of each line the handheld shows.</li>
<li>When the count differs, scan the barcodes of the line&rsquo;s unique items (see &ldquo;Unique
items&rdquo;).</li>
</ol>
<h3>Move stock</h3>
<ol>
<li>Tap &ldquo;Move Stock&rdquo; and scan the barcode of the location the stock lies in.</li>
<li>Choose the product, size and grade to move.</li>
<li>Type the quantity, or scan the barcodes of the unique items to move.</li>
<li>Scan the barcode of the target location and confirm the move.</li>
</ol>
</section>
)";

// The longest value, -9223372036854775808, takes 20 characters, so the buffer suffices and the
// error code needs no check. to_chars writes no terminating zero, hence the end pointer.
std::string Number(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Text must arrive here unescaped, or its entities would show up literally on the page. The code
// inside a barcode's SVG takes another way: Code128Svg::Draw escapes it.
void AppendText(std::string& out, std::string_view text) {
    out += EscapeXmlText(text);
}

// Joins the non-empty parts with a middle dot.
std::string Joined(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) {
            continue;
        }
        // Testing the result rather than the position keeps a skipped first part from leaving a
        // leading dot: an empty part and "grade A" give just "grade A".
        if (!out.empty()) {
            // A plain character rather than an HTML entity, because the joined text is escaped
            // later.
            out += " \u00B7 ";
        }
        out += part;
    }
    return out;
}

// Returns unescaped text, which the callers pass on to AppendText, directly or as a Detail.
std::string ProductText(const std::string& code, const std::string& description) {
    if (description.empty()) {
        return code;
    }
    return code + " " + description;
}

struct Detail {
    std::string text;
    bool flagged = false;
};

// Writes the page body and counts the codes that got no barcode, so the head
// of the page can warn about them before the reader meets the first one.
class SheetWriter {
public:
    std::string body;
    int undrawn = 0;

    // Adds one label, with a barcode when the code can be drawn and a dashed box otherwise. Both
    // branches open the same figure element, which the end of the method closes.
    void Label(std::string_view code, const std::vector<Detail>& details) {
        const Code128Drawing drawing = Code128Svg::Draw(code);
        if (drawing.drawn()) {
            body += "<figure class=\"label\">\n";
            body += drawing.svg;
            body += '\n';
        } else {
            ++undrawn;
            body += "<figure class=\"label nobarcode\">\n<div class=\"nobar\">No barcode</div>\n";
        }
        // The code is printed as text under a barcode too, because Draw turns off zint's own text
        // line.
        body += "<figcaption><span class=\"code\">";
        AppendText(body, code);
        body += "</span>";
        for (const Detail& detail : details) {
            // Callers pass optional facts unchecked, so a location with neither row nor place
            // simply gets no detail line.
            if (detail.text.empty()) {
                continue;
            }
            body += detail.flagged ? "<span class=\"detail flag\">" : "<span class=\"detail\">";
            AppendText(body, detail.text);
            body += "</span>";
        }
        if (!drawing.drawn()) {
            body += "<span class=\"note\">";
            // The reason can hold an error text from zint, so it is escaped like database text.
            AppendText(body, drawing.problem);
            body += " Type this code on the handheld.</span>";
        }
        body += "</figcaption>\n</figure>\n";
    }

    // Prints rooms, areas and locations in the order SheetReader delivers them and sorts nothing
    // itself.
    void Locations(const SheetPlant& plant) {
        body += "<section class=\"locations\">\n<h2>Locations</h2>\n";
        if (plant.stockrooms.empty()) {
            body += "<p>This plant has no locations.</p>\n";
        }
        for (const SheetStockroom& room : plant.stockrooms) {
            body += "<h3>Stockroom ";
            AppendText(body, room.code);
            // Leaves out a description that merely repeats the code.
            if (!room.description.empty() && room.description != room.code) {
                body += " &ndash; ";
                AppendText(body, room.description);
            }
            body += "</h3>\n";
            // A single group without an area code leaves nothing to tell apart, so its labels
            // follow the stockroom heading directly. With the groups "" and "A", both get a
            // heading: "Outside the areas" and "Area A".
            const bool onlyOneGroup = room.areas.size() == 1 && room.areas.front().code.empty();
            for (const SheetArea& area : room.areas) {
                if (!onlyOneGroup) {
                    body += "<h4>";
                    if (area.code.empty()) {
                        body += "Outside the areas";
                    } else {
                        body += "Area ";
                        AppendText(body, area.code);
                    }
                    body += "</h4>\n";
                }
                body += "<div class=\"labels\">\n";
                for (const SheetLocation& location : area.locations) {
                    const std::string where =
                        Joined({location.rowCode.empty() ? "" : "row " + location.rowCode,
                                location.placeCode.empty() ? "" : "place " + location.placeCode});
                    Label(location.scanCode, {{where}});
                }
                body += "</div>\n";
            }
        }
        body += "</section>\n";
    }

    void UniqueItems(const SheetPlant& plant) {
        body += "<section class=\"items\">\n<h2>Unique items</h2>\n";
        if (plant.uniqueItems.empty()) {
            body += "<p>This plant has no unique items.</p>\n</section>\n";
            return;
        }
        body += "<div class=\"labels\">\n";
        for (const SheetUniqueItem& item : plant.uniqueItems) {
            // An item that is not in stock keeps its label. Its last detail is flagged, which sets
            // it in bold, and names the location of its stock line as the last one.
            Label(item.code, {{ProductText(item.productCode, item.productDescription)},
                              {Joined({item.sizeCode.empty() ? "" : "size " + item.sizeCode,
                                       item.gradeCode.empty() ? "" : "grade " + item.gradeCode})},
                              {item.customer},
                              {item.present ? "at " + item.location
                                            : "not in stock (last at " + item.location + ")",
                               !item.present}});
        }
        body += "</div>\n</section>\n";
    }

    void PickLists(const SheetPlant& plant) {
        body += "<section class=\"picklists\">\n<h2>Open pick lists</h2>\n";
        if (plant.pickLists.empty()) {
            body += "<p>This plant has no open pick lists.</p>\n";
        }
        for (const SheetPickList& list : plant.pickLists) {
            body += "<h3>Pick list ";
            body += Number(list.number);
            body += "</h3>\n<p>Stockroom ";
            AppendText(body, list.stockroom);
            if (!list.area.empty()) {
                body += ", area ";
                AppendText(body, list.area);
            }
            // SheetReader selects lists of status 10 and 20 alone, so the other branch stands for
            // 10. The device is tested separately because the query yields an empty code for a
            // list without one.
            if (list.status == 20) {
                body += " &middot; in progress";
                if (!list.device.empty()) {
                    body += " on device ";
                    AppendText(body, list.device);
                }
            } else {
                body += " &middot; open";
            }
            body += "</p>\n";
            if (list.lines.empty()) {
                body += "<p>This pick list has no lines.</p>\n";
                continue;
            }
            body += "<table>\n<thead><tr><th class=\"number\">Line</th><th>Location</th>"
                    "<th>Product</th><th>Size</th><th>Grade</th><th class=\"number\">Qty</th>"
                    "<th>Notes</th></tr></thead>\n<tbody>\n";
            for (const SheetPickLine& line : list.lines) {
                body += "<tr class=\"pickline\"><td class=\"number\">";
                body += Number(line.sequence);
                body += "</td><td class=\"code\">";
                AppendText(body, line.location);
                body += "</td><td>";
                AppendText(body, ProductText(line.productCode, line.productDescription));
                body += "</td><td>";
                AppendText(body, line.sizeCode);
                body += "</td><td>";
                AppendText(body, line.gradeCode);
                body += "</td><td class=\"number\">";
                body += Number(line.quantity);
                body += "</td><td>";
                // Lines already picked stay in the table with a note, so the sheet shows the whole
                // list. A line that is done and marked for counting reads "picked", a dot, "count
                // first".
                AppendText(body,
                           Joined({line.done ? "picked" : "", line.countFirst ? "count first" : "",
                                   line.customer, line.instructions}));
                body += "</td></tr>\n";
            }
            body += "</tbody>\n</table>\n";
        }
        body += "</section>\n";
    }

    // The page break rule in kHead acts on neighbouring plant sections, so no other element may
    // come between two of them.
    void Plant(const SheetPlant& plant) {
        body += "<section class=\"plant\">\n<h1>Plant ";
        AppendText(body, plant.code);
        if (!plant.name.empty()) {
            body += " &ndash; ";
            AppendText(body, plant.name);
        }
        body += "</h1>\n";
        if (!plant.devices.empty()) {
            body += "<p>The handheld&rsquo;s settings take this plant code and one of its device "
                    "codes: ";
            for (std::size_t i = 0; i < plant.devices.size(); ++i) {
                if (i > 0) {
                    body += ", ";
                }
                body += "<span class=\"code\">";
                AppendText(body, plant.devices[i]);
                body += "</span>";
            }
            body += ".</p>\n";
        }
        body += kHowTo;
        Locations(plant);
        UniqueItems(plant);
        PickLists(plant);
        body += "</section>\n";
    }
};

// Owns an open descriptor and a file on disk. m_fd is -1 when nothing is open and m_path is empty
// when there is nothing to remove; the destructor goes by these two values, so an early return
// needs no cleanup code. Write and Replace require a successful Create.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }

    // Creates a fresh file beside `target`; mode 0666 less the umask, as any
    // file the user writes.
    bool Create(const std::filesystem::path& target) {
        // The file lies in the target's directory because rename works only within one file
        // system. For the target out/sheet.html and process 4711 the first candidate is
        // out/.sheet.html.tmp-4711-0.
        const std::string stem =
            (target.parent_path() / ("." + target.filename().string())).string() + ".tmp-" +
            Number(::getpid()) + "-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = stem + Number(attempt);
            // O_EXCL makes open fail on an existing name instead of writing into that file, so a
            // leftover with the same name just costs one attempt.
            m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_path = candidate;
                return true;
            }
            // Another number helps only against a taken name; a missing directory would fail the
            // same way on the next attempt.
            if (errno != EEXIST) {
                return false;
            }
        }
        errno = EEXIST;
        return false;
    }

    // write may take fewer bytes than offered, so the loop drops the part taken and offers the
    // rest: if 200000 of 300000 bytes are accepted, the next call gets 100000.
    bool Write(std::string_view data) {
        while (!data.empty()) {
            const ssize_t written = ::write(m_fd, data.data(), data.size());
            if (written < 0) {
                // A signal arrived before any byte was written, so the same data is offered again.
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    // Flushes and closes the file and renames it over `target`.
    bool Replace(const std::filesystem::path& target) {
        // The data must be on disk before the rename; otherwise a crash could leave the target's
        // name on an incomplete file with the previous sheet gone.
        if (::fsync(m_fd) != 0) {
            return false;
        }
        // Cleared before the close, so that the destructor does not close the same number again
        // after a failure, when it may already belong to another file.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            return false;
        }
        // Replaces an existing target in one step, so whoever opens it gets either the old page or
        // the new one.
        if (::rename(m_path.c_str(), target.c_str()) != 0) {
            return false;
        }
        m_path.clear();
        return true;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

// Compares the files themselves, not the spelling of the paths, so links and relative forms are
// recognised. When the target does not exist yet, the result is false and the caller goes on.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ignored;
    return std::filesystem::equivalent(a, b, ignored);
}

} // namespace

std::string BarcodeSheet::Render(const SheetContents& contents) {
    SheetWriter writer;
    // The plants are rendered before the head is put in place because the warning above them needs
    // the final count of undrawn codes.
    for (const SheetPlant& plant : contents.plants) {
        writer.Plant(plant);
    }
    std::string page(kHead);
    // Plants with nothing to scan also count as empty, and their sections are then left out below.
    if (contents.empty()) {
        page += "<p class=\"empty\">This warehouse is empty: it has no locations, unique items or "
                "open pick lists, so there is nothing to scan.</p>\n";
    } else if (writer.undrawn > 0) {
        page += "<p class=\"warning\">";
        page += writer.undrawn == 1
                    ? "One code cannot be drawn as a barcode; it is"
                    : Number(writer.undrawn) + " codes cannot be drawn as barcodes; they are";
        page += " listed as text and marked &ldquo;No barcode&rdquo;. Type such a code on the "
                "handheld.</p>\n";
    }
    if (!contents.empty()) {
        page += writer.body;
    }
    page += "</body>\n</html>\n";
    return page;
}

bool WriteBarcodeSheet(const std::filesystem::path& database, const std::filesystem::path& out,
                       std::string& error) {
    // A slip such as `--sheet warehouse.db` must not replace the warehouse with
    // a web page.
    if (SameFile(database, out)) {
        error = "the sheet " + out.string() + " would replace the database itself";
        return false;
    }
    std::string page;
    try {
        // Read and rendered before the temporary file exists, so a failure here leaves the output
        // directory untouched.
        page = BarcodeSheet::Render(SheetReader::Read(database));
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    TemporaryFile file;
    // Evaluation stops at the first step that fails. The file object lives until the return, so
    // its cleanup calls come after errno has been read for the message.
    if (!file.Create(out) || !file.Write(page) || !file.Replace(out)) {
        error = "cannot write the sheet to " + out.string() + ": " +
                std::system_category().message(errno);
        return false;
    }
    return true;
}

} // namespace harvo::server
