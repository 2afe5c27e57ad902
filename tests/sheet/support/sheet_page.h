#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harvo::server::sheet_testing {

// One code as the sheet prints it: its barcode (empty when it has none), the
// readable code underneath and the note about a missing barcode.
struct SheetLabel {
    std::string svg;
    std::string code;
    std::string note;
};

// Reads a written sheet back by the markup it is built from.
class SheetPage final {
public:
    explicit SheetPage(std::string html) : m_html(std::move(html)) {}

    const std::string& html() const { return m_html; }
    std::vector<SheetLabel> Labels() const;
    // The location of each line of the pick list with this number, in the
    // order the page lists them; empty when the page does not show the list.
    std::vector<std::string> PickListLocations(std::string_view number) const;

private:
    std::string m_html;
};

// Undoes the five entities the sheet writes.
std::string UnescapeHtml(std::string_view text);

} // namespace harvo::server::sheet_testing
