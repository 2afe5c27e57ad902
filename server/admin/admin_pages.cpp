/*
 * Builds the main HTML of the admin pages by joining strings while rows are read from SQLite. A
 * page with filters reads them through Field, puts them back into its form, binds them as numbered
 * parameters and writes one table row per result row. Pick lists, stock and ledger ask for one row
 * more than they show, so CutNote can tell a full table from a cut one without a second count. An
 * empty string means no filter in the form, in the C++ code and in the SQL alike. Import touches
 * no database: it renders a finished report and the known CSV kinds.
 */
#include "server/admin/admin_pages.h"

#include "server/admin/html_text.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/exchange/csv_kinds.h"
#include "server/exchange/import_report.h"

namespace harvo::server {

namespace {

// Longer lists are cut, with a note; filters narrow them down.
constexpr std::int64_t kMaxRows = 500;

// Serves for element text and for quoted attribute values alike. Values inside the query part of a
// link go through HtmlText::UrlEncode instead.
std::string E(std::string_view text) {
    return HtmlText::Escape(text);
}

// An absent field and an empty one give the same empty string, which the filter queries read as no
// restriction. The lookup takes a string_view directly because FormFields compares with
// std::less<>.
std::string Field(const FormFields& query, std::string_view name) {
    const auto found = query.find(name);
    if (found == query.end()) {
        return {};
    }
    // A filter is one short word; longer input is cut, not trusted.
    return found->second.substr(0, 100);
}

// The same codes stand as literals elsewhere: in the options and the ORDER BY of PickLists, in the
// subquery of Devices and in the status-N class of a cell. A new status has to be added in those
// places together.
std::string StatusText(std::int64_t status) {
    switch (status) {
    case 10:
        return "open";
    case 20:
        return "picking";
    case 30:
        return "finished";
    default:
        return "?";
    }
}

// HTML wants a progress maximum above zero, so a list without lines is drawn as 0 of 1, an empty
// bar, instead of 0 of 0.
std::string Bar(std::int64_t done, std::int64_t total) {
    return "<progress value=\"" + std::to_string(done) + "\" max=\"" +
           std::to_string(total > 0 ? total : 1) + "\"></progress>";
}

// Only `value` is escaped. The name, label and type go into the markup as they are, so callers
// must pass literals, never request or database text.
std::string Input(std::string_view name, std::string_view label, std::string_view value,
                  std::string_view type = "text") {
    return "<label>" + std::string(label) + "<input type=\"" + std::string(type) + "\" name=\"" +
           std::string(name) + "\" value=\"" + E(value) + "\" maxlength=\"100\"></label>";
}

// `rows` is the counter of a page's row loop, which ends at kMaxRows + 1 when there was more to
// show. Exactly 500 rows give no note; 501 do.
std::string CutNote(std::int64_t rows) {
    return rows > kMaxRows ? "<p class=\"note\">Showing the first " + std::to_string(kMaxRows) +
                                 " rows; narrow the filters to see the rest.</p>"
                           : std::string();
}

// A date or time as the ledger writes it (YYYY-MM-DD, optionally with a time),
// or empty.
std::string TimeFilter(const std::string& text) {
    // Ten characters is a bare date; 24 is a full time with milliseconds, as in
    // 2024-05-01T10:20:30.123Z.
    if (text.size() < 10 || text.size() > 24) {
        return {};
    }
    // This checks characters, not the calendar. A space is refused, so "2024-05-01 10:20" counts
    // as no time, while "2024-05-01T10:20" passes unchanged.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && c != '-' && c != ':' && c != 'T' && c != '.' && c != 'Z') {
            return {};
        }
    }
    return text;
}

// SQL of a filter: the column starts with the text of parameter `index`, or
// (Contains) one of the columns holds it, letters of A to Z in either case;
// an empty filter lets every row through. The text stays a bound value.
std::string StartsWith(std::string_view column, int index) {
    // A numbered parameter may appear several times in the statement and is still bound once. The
    // column name becomes part of the SQL text itself, so it must come from the code, never from a
    // request.
    const std::string p = "?" + std::to_string(index);
    // With "a1" bound, the first two characters of "A1-03" are compared and match. Comparing a cut
    // prefix instead of using LIKE keeps % and _ ordinary characters. An empty filter compares ''
    // with '' and holds, but for a NULL column the result is NULL and the row is dropped, so
    // outer-joined columns need their own test for an empty filter.
    return "substr(lower(" + std::string(column) + "), 1, length(" + p + ")) = lower(" + p + ")";
}
std::string Contains(std::string_view column, std::string_view other, int index) {
    // The explicit test for '' also lets rows through whose columns are NULL. The outer
    // parentheses are needed because callers join this with AND, which binds tighter than OR.
    const std::string p = "?" + std::to_string(index);
    return "(" + p + " = '' OR instr(lower(" + std::string(column) + "), lower(" + p +
           ")) > 0 OR instr(lower(" + std::string(other) + "), lower(" + p + ")) > 0)";
}

// What a ledger row records, in the page's words: what was done (by the
// function that did it) and, where one function writes several kinds of
// rows, which of them.
std::string WhatHappened(std::string_view operation, std::string_view kind) {
    // HARVOMOVESTOCK with move-out becomes "moved, out". An unknown operation reads "other", and
    // an unknown kind adds nothing, so new ledger words still give a readable row; Ledger keeps
    // the raw pair in the cell's tooltip.
    struct Word {
        std::string_view key, text;
    };
    static constexpr Word kDone[] = {
        {"HARVOPICKLINEANDQUANTITY", "picked"},
        {"HARVOSTOCKCOUNT", "counted"},
        {"HARVOMOVESTOCK", "moved"},
        {"HARVOSTOCKCORRECTION", "corrected"},
        {"IMPORT", "imported"},
        {"DEMO", "set up with the demo"},
    };
    static constexpr Word kKinds[] = {
        {"shortfall", "short: not there"},
        {"missing", "item missing"},
        {"found", "item found"},
        {"item-out", "item taken off"},
        {"item-in", "item put on"},
        {"move-out", "out"},
        {"move-in", "in"},
    };
    std::string done = "other";
    for (const Word& word : kDone) {
        if (word.key == operation) {
            done = std::string(word.text);
        }
    }
    // A repeat wraps the whole phrase instead of adding a suffix, so it is handled before the
    // table of kinds: HARVOSTOCKCOUNT gives "repeat of counted: answer sent again, nothing
    // changed".
    if (kind == "repeat") {
        return "repeat of " + done + ": answer sent again, nothing changed";
    }
    for (const Word& word : kKinds) {
        if (word.key == kind) {
            return done + ", " + std::string(word.text);
        }
    }
    return done;
}

} // namespace

// Lists the pick lists with one row per list, totalling their lines in SQL, so no second query per
// list is needed.
std::string AdminPages::PickLists(SqliteConnection& db, const FormFields& query) {
    const std::string status = Field(query, "status");
    std::string html = "<h1>Pick lists</h1><form class=\"filters\" method=\"get\">"
                       "<label>Show<select name=\"status\">";
    // The values are the status codes as text, compared with the raw query value to keep the
    // chosen option selected after the form is sent. The empty value means all.
    const std::pair<const char*, const char*> options[] = {
        {"", "all"}, {"10", "open"}, {"20", "picking"}, {"30", "finished"}};
    for (const auto& [value, text] : options) {
        html += "<option value=\"" + std::string(value) + "\"" +
                (status == value ? " selected" : "") + ">" + text + "</option>";
    }
    html += "</select></label><button>Show</button></form>"
            "<div data-refresh=\"2\"><div class=\"scroll\"><table id=\"pick-lists\"><thead><tr>"
            "<th>Plant</th><th class=\"n\">List</th><th>Stockroom</th><th>Area</th><th>Status</th>"
            "<th>Device</th><th class=\"n\">Lines done</th><th>Progress</th>"
            "<th class=\"n\">Pieces picked</th></tr></thead><tbody>";
    SqliteTransaction transaction(db, TransactionKind::Read);
    // The outer join to pick_lines keeps lists without lines: count(ln.id) gives them 0, and
    // coalesce turns the NULL sums into 0. The comparison pl.status = 30 sorts as 0 or 1, which
    // puts finished lists last. The page reads these columns by position, so a change to the
    // SELECT list must be matched in the loop.
    auto rows = db.Prepare(
        "SELECT p.code, pl.number, s.code, coalesce(a.code, ''), pl.status, coalesce(d.code, ''), "
        "count(ln.id), coalesce(sum(ln.done), 0), coalesce(sum(ln.quantity_to_pick), 0), "
        "coalesce(sum(ln.quantity_picked), 0) FROM pick_lists pl JOIN stockrooms s ON s.id = "
        "pl.stockroom_id JOIN plants p ON p.id = s.plant_id LEFT JOIN areas a ON a.id = "
        "pl.area_id LEFT JOIN devices d ON d.id = pl.device_id LEFT JOIN pick_lines ln ON "
        "ln.pick_list_id = pl.id WHERE (?1 = '' OR pl.status = ?1) GROUP BY pl.id ORDER BY "
        "pl.status = 30, p.code, pl.number LIMIT ?2");
    // The extra row is never printed; its arrival only tells that the list was cut.
    rows.Bind(1, status).Bind(2, kMaxRows + 1);
    std::int64_t count = 0;
    // The counter rises before it is compared, so with 501 rows the loop stops at count 501 having
    // printed 500. With three rows it ends at 3, because a failed Step leaves the counter alone.
    while (rows.Step() && ++count <= kMaxRows) {
        const std::string plant = rows.Text(0);
        const std::string number = rows.Text(1);
        const std::int64_t state = rows.Int(4);
        // The plant and number in the link are the two fields PickList looks up. They are
        // URL-encoded there, while the visible text is HTML-escaped.
        html += "<tr data-list=\"" + E(number) + "\"><td>" + E(plant) +
                "</td><td class=\"n\"><a href=\"/list?plant=" + HtmlText::UrlEncode(plant) +
                "&amp;number=" + HtmlText::UrlEncode(number) + "\">" + E(number) + "</a></td><td>" +
                E(rows.Text(2)) + "</td><td>" + E(rows.Text(3)) + "</td><td class=\"status-" +
                std::to_string(state) + "\">" + StatusText(state) + "</td><td>" + E(rows.Text(5)) +
                "</td><td class=\"n progress\">" + rows.Text(7) + " / " + rows.Text(6) +
                "</td><td>" + Bar(rows.Int(7), rows.Int(6)) + "</td><td class=\"n\">" +
                rows.Text(9) + " / " + rows.Text(8) + "</td></tr>";
    }
    html += "</tbody></table></div>" + CutNote(count) + "</div>";
    transaction.Commit();
    return html;
}

// Shows one list, found by plant code and list number together. The heading and the lines come
// from two queries inside one read transaction, so both describe the same state of the warehouse.
std::string AdminPages::PickList(SqliteConnection& db, const FormFields& query) {
    const std::string plant = Field(query, "plant");
    const std::string number = Field(query, "number");
    SqliteTransaction transaction(db, TransactionKind::Read);
    // The number is compared as text because the request supplies text; "007" therefore does not
    // find list 7.
    auto list = db.Prepare("SELECT pl.id, pl.status, coalesce(d.code, ''), s.code, "
                           "coalesce(a.code, '') FROM pick_lists pl JOIN stockrooms s ON s.id = "
                           "pl.stockroom_id JOIN plants p ON p.id = s.plant_id LEFT JOIN areas a "
                           "ON a.id = pl.area_id LEFT JOIN devices d ON d.id = pl.device_id "
                           "WHERE p.code = ?1 AND CAST(pl.number AS TEXT) = ?2");
    list.Bind(1, plant).Bind(2, number);
    // An absent plant or number arrives here as an empty string and is looked up like other input.
    // The message repeats what was asked for, escaped, as it comes from the request.
    if (!list.Step()) {
        return "<h1>Pick list</h1><p class=\"bad\">There is no pick list " + E(number) +
               " in plant " + E(plant) + ".</p>";
    }
    // Area and device are optional: coalesce gave an empty string for a missing one, and its words
    // are then left out of the heading too.
    std::string html = "<h1>Pick list " + E(number) + " <span class=\"note\">" + E(plant) + ", " +
                       E(list.Text(3)) + (list.Text(4).empty() ? "" : " area " + E(list.Text(4))) +
                       ", " + StatusText(list.Int(1)) +
                       (list.Text(2).empty() ? "" : " on " + E(list.Text(2))) + "</span></h1>";
    html += "<div data-refresh=\"2\"><div class=\"scroll\"><table id=\"pick-lines\"><thead><tr>"
            "<th class=\"n\">Seq</th><th>Location</th><th>Product</th><th>Size</th><th>Grade</th>"
            "<th class=\"n\">Customer</th><th class=\"n\">To pick</th><th class=\"n\">Picked</th>"
            "<th>Done</th><th>Instructions</th></tr></thead><tbody>";
    // A NULL picked quantity becomes an empty cell, which keeps it apart from a recorded 0. The
    // customer is outer-joined, so a line without one still appears; the other joins require their
    // row to exist.
    auto lines = db.Prepare(
        "SELECT ln.sequence, l.scan_code, pr.code, pr.description, z.code, g.code, "
        "coalesce(c.number, ''), ln.quantity_to_pick, coalesce(ln.quantity_picked, ''), ln.done, "
        "ln.instructions FROM pick_lines ln JOIN locations l ON l.id = ln.location_id JOIN "
        "products pr ON pr.id = ln.product_id JOIN sizes z ON z.id = ln.size_id JOIN grades g ON "
        "g.id = ln.grade_id LEFT JOIN customers c ON c.id = ln.customer_id WHERE "
        "ln.pick_list_id = ?1 ORDER BY ln.sequence");
    // Uses the id from the row `list` still stands on, so `list` must not be stepped again before
    // this.
    lines.Bind(1, list.Int(0));
    while (lines.Step()) {
        html += "<tr><td class=\"n\">" + lines.Text(0) + "</td><td>" + E(lines.Text(1)) +
                "</td><td class=\"code\">" + E(lines.Text(2)) + " <span class=\"note\">" +
                E(lines.Text(3)) + "</span></td><td>" + E(lines.Text(4)) + "</td><td>" +
                E(lines.Text(5)) + "</td><td class=\"n\">" + E(lines.Text(6)) +
                "</td><td class=\"n\">" + lines.Text(7) + "</td><td class=\"n\">" +
                E(lines.Text(8)) + "</td><td>" + (lines.Int(9) != 0 ? "yes" : "") +
                "</td><td class=\"wrap\">" + E(lines.Text(10)) + "</td></tr>";
    }
    html += "</tbody></table></div></div>";
    transaction.Commit();
    return html;
}

// Shows stock by location. The plant must match exactly, stockroom and location match by their
// beginning, and the product filter searches both code and description.
std::string AdminPages::Stock(SqliteConnection& db, const FormFields& query) {
    const std::string plant = Field(query, "plant");
    const std::string stockroom = Field(query, "stockroom");
    const std::string location = Field(query, "location");
    const std::string product = Field(query, "product");
    std::string html =
        "<h1>Stock</h1><form class=\"filters\" method=\"get\">" + Input("plant", "Plant", plant) +
        Input("stockroom", "Stockroom starts with", stockroom) +
        Input("location", "Location starts with", location) +
        Input("product", "Product contains", product) + "<button>Filter</button></form>";
    html += "<div data-refresh=\"5\"><div class=\"scroll\"><table id=\"stock\"><thead><tr>"
            "<th>Plant</th><th>Stockroom</th><th>Location</th><th>Product</th><th>Size</th>"
            "<th>Grade</th><th class=\"n\">Customer</th><th class=\"n\">Pieces</th>"
            "<th>Unique items</th></tr></thead><tbody>";
    SqliteTransaction transaction(db, TransactionKind::Read);
    // A line with no pieces is still listed while unique items belong to it, so an item marked
    // missing stays visible. The subquery packs those items into one text such as "A7:1 B2:0",
    // code and presence flag, which the loop takes apart again. The SQL is assembled from pieces,
    // so the numbers given to StartsWith and Contains must agree with the Bind calls.
    auto rows = db.Prepare(
        "SELECT p.code, l.scan_code, pr.code, pr.description, z.code, g.code, "
        "coalesce(c.number, ''), sl.quantity, (SELECT group_concat(code || ':' || present, ' ') "
        "FROM (SELECT code, present FROM unique_items WHERE stock_line_id = sl.id ORDER BY "
        "code)), s.code, coalesce(a.code, '') FROM stock_lines sl JOIN locations l ON l.id = "
        "sl.location_id JOIN plants p ON p.id = l.plant_id JOIN stockrooms s ON s.id = "
        "l.stockroom_id LEFT JOIN areas a ON a.id = l.area_id JOIN products pr ON pr.id = "
        "sl.product_id JOIN sizes z ON z.id = sl.size_id JOIN grades g ON g.id = sl.grade_id "
        "LEFT JOIN customers c ON c.id = sl.customer_id WHERE (?1 = '' OR p.code = ?1) AND " +
        StartsWith("l.scan_code", 2) + " AND " + Contains("pr.code", "pr.description", 3) +
        " AND " + StartsWith("s.code", 5) +
        " AND (sl.quantity > 0 OR EXISTS (SELECT 1 FROM unique_items u WHERE u.stock_line_id = "
        "sl.id)) ORDER BY p.code, s.code, a.code, l.sequence, l.scan_code, pr.code, z.code, "
        "g.code LIMIT ?4");
    // The stockroom is parameter 5 and the row limit parameter 4, so the numbers do not follow the
    // order of the form.
    rows.Bind(1, plant).Bind(2, location).Bind(3, product).Bind(4, kMaxRows + 1).Bind(5, stockroom);
    std::int64_t count = 0;
    while (rows.Step() && ++count <= kMaxRows) {
        std::string items;
        // group_concat over no rows gives NULL, which here means a stock line without unique
        // items.
        const std::string list = rows.IsNull(8) ? std::string() : rows.Text(8);
        std::size_t start = 0;
        // For "A7:1 B2:0" the first pass takes "A7:1" and moves to 5, the second finds no further
        // space and takes "B2:0" up to the end, and start becomes 10, past the size of 9. The
        // splitting relies on codes that contain no space.
        while (start < list.size()) {
            std::size_t end = list.find(' ', start);
            end = end == std::string::npos ? list.size() : end;
            const std::string item = list.substr(start, end - start);
            const bool present = item.ends_with(":1");
            // Drops the colon and the one-digit flag from the end, so a colon inside the code
            // itself does no harm.
            const std::string code = item.substr(0, item.size() - 2);
            items += present ? "<span>" + E(code) + "</span> "
                             : "<span class=\"missing\" title=\"missing\">" + E(code) + "</span> ";
            start = end + 1;
        }
        const std::string area = rows.Text(10);
        html += "<tr><td>" + E(rows.Text(0)) + "</td><td>" + E(rows.Text(9)) +
                (area.empty() ? "" : " <span class=\"note\">" + E(area) + "</span>") + "</td><td>" +
                E(rows.Text(1)) + "</td><td class=\"code\">" + E(rows.Text(2)) +
                " <span class=\"note\">" + E(rows.Text(3)) + "</span></td><td>" + E(rows.Text(4)) +
                "</td><td>" + E(rows.Text(5)) + "</td><td class=\"n\">" + E(rows.Text(6)) +
                "</td><td class=\"n\">" + rows.Text(7) + "</td><td class=\"wrap\">" + items +
                "</td></tr>";
    }
    html += "</tbody></table></div>" + CutNote(count) + "</div>";
    transaction.Commit();
    return html;
}

// Lists ledger rows newest id first, so a cut list keeps the highest ids. Filters that are filled
// in all apply together.
std::string AdminPages::Ledger(SqliteConnection& db, const FormFields& query) {
    const std::string device = Field(query, "device");
    const std::string location = Field(query, "location");
    const std::string product = Field(query, "product");
    const std::string from = Field(query, "from");
    const std::string to = Field(query, "to");
    std::string html = "<h1>Ledger</h1><form class=\"filters\" method=\"get\">" +
                       Input("device", "Device starts with", device) +
                       Input("location", "Location starts with", location) +
                       Input("product", "Product contains", product) +
                       Input("from", "From", from, "date") + Input("to", "To", to, "date") +
                       "<button>Filter</button></form>";
    // A refused time is only reported here. It is bound as an empty string below, so the table
    // still appears, without that limit.
    if ((!from.empty() && TimeFilter(from).empty()) || (!to.empty() && TimeFilter(to).empty())) {
        html += "<p class=\"bad\">From and To take a date, YYYY-MM-DD.</p>";
    }
    html += "<div data-refresh=\"5\"><div class=\"scroll\"><table id=\"ledger\"><thead><tr>"
            "<th>Time (UTC)</th><th>Plant</th><th>Device</th><th>What happened</th>"
            "<th>Location</th><th>Product</th><th>Size</th><th>Grade</th><th class=\"n\">Delta</th>"
            "<th class=\"n\">Unique item</th><th class=\"n\">List / line</th></tr></thead><tbody>";
    SqliteTransaction transaction(db, TransactionKind::Read);
    // Device and stock line are outer-joined and may be NULL, hence the explicit empty test around
    // each StartsWith: without it, an empty filter would hide rows that have no device or
    // location. The plant comes from the location, or else from the device. Times compare as text.
    // A bare To date covers its whole day: 2024-05-01 becomes "before 2024-05-02", while a To with
    // a time is used as given and excluded.
    auto rows = db.Prepare(
        "SELECT lg.at, coalesce(p.code, ''), coalesce(d.code, ''), lg.operation, lg.kind, "
        "coalesce(l.scan_code, ''), coalesce(pr.code, ''), coalesce(z.code, ''), "
        "coalesce(g.code, ''), lg.delta, coalesce(ui.code, ''), coalesce(pl.number || ' / ' || "
        "ln.sequence, '') FROM ledger lg LEFT JOIN devices d ON d.id = lg.device_id LEFT JOIN "
        "stock_lines sl ON sl.id = lg.stock_line_id LEFT JOIN locations l ON l.id = "
        "sl.location_id LEFT JOIN plants p ON p.id = coalesce(l.plant_id, d.plant_id) LEFT JOIN "
        "products pr ON pr.id = sl.product_id LEFT JOIN sizes z ON z.id = sl.size_id LEFT JOIN "
        "grades g ON g.id = sl.grade_id LEFT JOIN unique_items ui ON ui.id = lg.unique_item_id "
        "LEFT JOIN pick_lines ln ON ln.id = lg.pick_line_id LEFT JOIN pick_lists pl ON pl.id = "
        "ln.pick_list_id WHERE (?1 = '' OR " +
        StartsWith("d.code", 1) + ") AND (?2 = '' OR " + StartsWith("l.scan_code", 2) + ") AND " +
        Contains("pr.code", "pr.description", 3) +
        " AND (?4 = '' OR lg.at >= ?4) AND (?5 = '' OR lg.at < CASE "
        "WHEN length(?5) = 10 THEN date(?5, '+1 day') ELSE ?5 END) ORDER BY lg.id DESC LIMIT ?6");
    rows.Bind(1, device)
        .Bind(2, location)
        .Bind(3, product)
        .Bind(4, TimeFilter(from))
        .Bind(5, TimeFilter(to))
        .Bind(6, kMaxRows + 1);
    std::int64_t count = 0;
    while (rows.Step() && ++count <= kMaxRows) {
        std::string at = rows.Text(0);
        // Turns 2024-05-01T10:20:30.123Z into "2024-05-01 10:20:30". Text of 19 characters or
        // fewer is left alone, which also keeps substr(11, 8) within the string.
        if (at.size() > 19) {
            at = at.substr(0, 10) + " " + at.substr(11, 8);
        }
        html += "<tr><td>" + E(at) + "</td><td>" + E(rows.Text(1)) + "</td><td>" + E(rows.Text(2)) +
                "</td><td class=\"code\" title=\"" + E(rows.Text(3)) + " " + E(rows.Text(4)) +
                "\">" + E(WhatHappened(rows.Text(3), rows.Text(4))) + "</td><td class=\"code\">" +
                E(rows.Text(5)) + "</td><td class=\"code\">" + E(rows.Text(6)) +
                "</td><td class=\"code\">" + E(rows.Text(7)) + "</td><td class=\"code\">" +
                E(rows.Text(8)) + "</td><td class=\"n\">" + rows.Text(9) + "</td><td class=\"n\">" +
                E(rows.Text(10)) + "</td><td class=\"n\">" + E(rows.Text(11)) + "</td></tr>";
    }
    html += "</tbody></table></div>" + CutNote(count) + "</div>";
    transaction.Commit();
    return html;
}

// Takes no filters and sets no row limit, so each device joined to a plant is shown. The last
// column names the lists in status 20 that the device holds.
std::string AdminPages::Devices(SqliteConnection& db) {
    std::string html = "<h1>Devices</h1><div data-refresh=\"5\"><div class=\"scroll\">"
                       "<table id=\"devices\"><thead><tr><th>Plant</th><th>Device</th>"
                       "<th class=\"n\">MDID</th><th>Default stockroom</th><th>Area</th>"
                       "<th>Last seen (UTC)</th><th>Picking</th></tr></thead><tbody>";
    SqliteTransaction transaction(db, TransactionKind::Read);
    // The outer join keeps devices without a default stockroom. A device that has no list in
    // picking gets NULL from group_concat, turned into an empty cell.
    auto rows = db.Prepare(
        "SELECT p.code, d.code, d.id, coalesce(s.code, ''), d.default_area_code, "
        "coalesce(d.last_seen, ''), coalesce((SELECT group_concat(number, ' ') FROM pick_lists "
        "WHERE device_id = d.id AND status = 20), '') FROM devices d JOIN plants p ON p.id = "
        "d.plant_id LEFT JOIN stockrooms s ON s.id = d.default_stockroom_id ORDER BY p.code, "
        "d.code");
    while (rows.Step()) {
        std::string seen = rows.Text(5);
        if (seen.size() > 19) {
            seen = seen.substr(0, 10) + " " + seen.substr(11, 8);
        }
        html += "<tr><td>" + E(rows.Text(0)) + "</td><td>" + E(rows.Text(1)) +
                "</td><td class=\"n\">" + rows.Text(2) + "</td><td>" + E(rows.Text(3)) +
                "</td><td>" + E(rows.Text(4)) + "</td><td class=\"seen\">" +
                (seen.empty() ? "never" : E(seen)) + "</td><td>" + E(rows.Text(6)) + "</td></tr>";
    }
    html += "</tbody></table></div></div>";
    transaction.Commit();
    return html;
}

// A null `report` gives the plain form, as no upload was made. `kind` preselects an option, and
// one that matches no importable kind selects none.
std::string AdminPages::Import(std::string_view csrf, std::string_view kind,
                               const ImportReport* report) {
    std::string html = "<h1>Import</h1>";
    if (report != nullptr) {
        if (report->ok()) {
            html += "<div class=\"ok\" id=\"import-report\"><p>Imported: " +
                    std::to_string(report->added) + " added, " + std::to_string(report->changed) +
                    " changed, " + std::to_string(report->unchanged) + " unchanged.</p></div>";
        } else {
            html += "<div class=\"bad\" id=\"import-report\"><p>Nothing was changed: " +
                    std::to_string(report->ProblemCount()) +
                    " problem(s).</p><div class=\"scroll\"><table><thead><tr><th "
                    "class=\"n\">Line</th><th>Column</th><th>Problem</th></tr></thead><tbody>";
            // The table holds the problems the report lists; moreProblems counts further ones,
            // which get a single closing row instead of their text.
            for (const ImportProblem& problem : report->problems) {
                html += "<tr><td class=\"n\">" + std::to_string(problem.line) + "</td><td>" +
                        E(problem.column) + "</td><td class=\"wrap\">" + E(problem.message) +
                        "</td></tr>";
            }
            if (report->moreProblems > 0) {
                html += "<tr><td></td><td></td><td>and " + std::to_string(report->moreProblems) +
                        " more</td></tr>";
            }
            html += "</tbody></table></div></div>";
        }
    }
    html += "<form id=\"import-form\" method=\"post\" action=\"/import\">"
            "<input type=\"hidden\" name=\"csrf\" value=\"" +
            E(csrf) + "\"><p><label>Kind<select name=\"kind\" id=\"import-kind\">";
    // The options carry no value attribute, so the browser posts the visible name as the kind.
    // Kinds that cannot be imported are left out here but still get an export link below.
    for (const CsvKind& each : CsvKinds()) {
        if (each.importable) {
            html += "<option" + std::string(each.name == kind ? " selected" : "") + ">" +
                    E(each.name) + "</option>";
        }
    }
    // The file input has no name, so a browser does not include it in the posted form; the CSV
    // text travels in the field csv.
    html += "</select></label></p><p><label>CSV file (UTF-8, first line names the columns)"
            "<input type=\"file\" id=\"import-file\" accept=\".csv,text/csv\"></label></p>"
            "<p><label>or paste the file here<textarea name=\"csv\" id=\"import-text\" "
            "spellcheck=\"false\"></textarea></label></p><p><button id=\"import-button\">Upload"
            "</button> <span id=\"import-status\" class=\"note\"></span></p></form>"
            "<h2>Export</h2><p>";
    for (const CsvKind& each : CsvKinds()) {
        html += "<a href=\"/export?kind=" + HtmlText::UrlEncode(each.name) + "\">" + E(each.name) +
                "</a> ";
    }
    html += "</p><p class=\"note\">An import is one transaction: a file with any bad row "
            "changes nothing. Rows are matched by their codes, so loading a file again changes "
            "nothing.</p>";
    return html;
}

} // namespace harvo::server
