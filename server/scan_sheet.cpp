/*
 * Builds an HTML page from the store, with a heading and four tables for each plant. The plants
 * are read first, then each plant's devices, locations, unique items and pick lists are queried by
 * its id and added to one string. All queries run on one acquired connection inside one read
 * transaction, so the tables agree with each other. Text taken from the database goes through the
 * escape function before it joins the markup.
 */
#include "server/scan_sheet.h"

#include "server/sqlite_store.h"
#include "wire/xml_escape.h"

namespace harvo::server {

namespace {

std::string Cell(const std::string& text) {
    return "<td>" + EscapeXmlText(text) + "</td>";
}

std::string Code(const std::string& text) {
    return "<td class=\"code\">" + EscapeXmlText(text) + "</td>";
}

} // namespace

std::string ScanSheet::Html(SqliteStore& store) {
    auto db = store.Acquire();
    // Opened before the first query: a write committed between two queries would otherwise show in
    // one table and not in another.
    SqliteTransaction transaction(*db, TransactionKind::Read);
    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Harvo codes to "
        "scan</title><style>body{font-family:sans-serif}table{border-collapse:collapse;margin-"
        "bottom:1em}td,th{border:1px solid #999;padding:2px 8px;text-align:left}.code{font-"
        "family:monospace;font-size:150%}</style></head><body>\n";
    auto plants = db->Prepare("SELECT id, code, name FROM plants ORDER BY code");
    // Collected in full first, so the loop over plants runs its own statements without the plants
    // query still being stepped.
    std::vector<std::pair<std::int64_t, std::string>> plantList;
    while (plants.Step()) {
        plantList.emplace_back(plants.Int(0), plants.Text(1) + " - " + plants.Text(2));
    }
    for (const auto& [plant, title] : plantList) {
        html += "<h1>Plant " + EscapeXmlText(title) +
                "</h1>\n<h2>Devices</h2><table><tr><th>Device "
                "code (PDA=)</th><th>MDID</th></tr>";
        auto devices =
            db->Prepare("SELECT code, id FROM devices WHERE plant_id = ?1 ORDER BY code");
        devices.Bind(1, plant);
        while (devices.Step()) {
            html += "<tr>" + Code(devices.Text(0)) + Cell(std::to_string(devices.Int(1))) + "</tr>";
        }
        html += "</table>\n<h2>Locations</h2><table><tr><th>Scan code</th><th>Stockroom</th><th>"
                "Area</th><th>Stock</th></tr>";
        // The inner SELECT folds a location's stock lines into one cell: product P1, size M, grade
        // A with quantity 5 reads "P1 M A: 5", further lines follow after ", ". The LEFT JOIN
        // keeps locations that have no area, and coalesce gives them an empty text instead of
        // NULL. Some SQL blanks (' ') are split over two adjacent string literals, so rewrapping
        // the text must keep both halves.
        auto locations = db->Prepare(
            "SELECT l.scan_code, s.code, coalesce(a.code, ''), (SELECT group_concat(p.code || ' "
            "' || z.code || ' ' || g.code || ': ' || sl.quantity, ', ') FROM stock_lines sl JOIN "
            "products p ON p.id = sl.product_id JOIN sizes z ON z.id = sl.size_id JOIN grades g "
            "ON g.id = sl.grade_id WHERE sl.location_id = l.id) FROM locations l JOIN stockrooms "
            "s ON s.id = l.stockroom_id LEFT JOIN areas a ON a.id = l.area_id WHERE l.plant_id = "
            "?1 ORDER BY s.code, l.scan_code");
        locations.Bind(1, plant);
        while (locations.Step()) {
            html += "<tr>" + Code(locations.Text(0)) + Cell(locations.Text(1)) +
                    Cell(locations.Text(2)) + Cell(locations.Text(3)) + "</tr>";
        }
        html += "</table>\n<h2>Unique items</h2><table><tr><th>Code</th><th>Product</th><th>"
                "Location</th><th>Present</th></tr>";
        // An item has no plant of its own here: it is found through its stock line's location. The
        // inner joins leave out an item whose stock line, or any row that line refers to, does not
        // exist.
        auto items = db->Prepare(
            "SELECT ui.code, p.code || ' ' || z.code || ' ' || g.code, l.scan_code, ui.present "
            "FROM unique_items ui JOIN stock_lines sl ON sl.id = ui.stock_line_id JOIN locations "
            "l ON l.id = sl.location_id JOIN products p ON p.id = sl.product_id JOIN sizes z ON "
            "z.id = sl.size_id JOIN grades g ON g.id = sl.grade_id WHERE l.plant_id = ?1 ORDER "
            "BY ui.code");
        items.Bind(1, plant);
        while (items.Step()) {
            html += "<tr>" + Code(std::to_string(items.Int(0))) + Cell(items.Text(1)) +
                    Code(items.Text(2)) + Cell(items.Int(3) != 0 ? "yes" : "missing") + "</tr>";
        }
        html += "</table>\n<h2>Pick lists</h2><table><tr><th>Number</th><th>Stockroom</th><th>"
                "Area</th><th>Lines (location, quantity)</th></tr>";
        // The plant comes from the list's stockroom, not from its lines, so a list without lines
        // is still shown. A line of 3 at location L1 reads "L1 x3".
        auto lists = db->Prepare(
            "SELECT pl.number, s.code, coalesce(a.code, ''), (SELECT group_concat(l.scan_code || "
            "' x' || p.quantity_to_pick, ', ') FROM pick_lines p JOIN locations l ON l.id = "
            "p.location_id WHERE p.pick_list_id = pl.id) FROM pick_lists pl JOIN stockrooms s ON "
            "s.id = pl.stockroom_id LEFT JOIN areas a ON a.id = pl.area_id WHERE s.plant_id = ?1 "
            "ORDER BY pl.number");
        lists.Bind(1, plant);
        while (lists.Step()) {
            html += "<tr>" + Cell(std::to_string(lists.Int(0))) + Cell(lists.Text(1)) +
                    Cell(lists.Text(2)) + Cell(lists.Text(3)) + "</tr>";
        }
        html += "</table>\n";
    }
    // Reached only when every query succeeded; the page text is already complete in memory by
    // then.
    transaction.Commit();
    return html + "</body></html>\n";
}

} // namespace harvo::server
