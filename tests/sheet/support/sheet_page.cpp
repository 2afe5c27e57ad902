/*
 * Finds labels and pick lists in a sheet's HTML by searching for exact tags instead of parsing it,
 * so a change to the sheet's markup has to be followed here. Both lookups cut their texts out with
 * Between and pass them through UnescapeHtml, so callers compare plain text. The SVG of a label is
 * kept as it stands in the page.
 */
#include "sheet_page.h"

#include <array>
#include <utility>

namespace harvo::server::sheet_testing {

namespace {

// The text between `open` and `close` at or after `from` within [from, limit);
// empty when absent.
std::string_view Between(std::string_view text, std::string_view open, std::string_view close,
                         std::size_t from = 0) {
    const std::size_t start = text.find(open, from);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string_view::npos) {
        return {};
    }
    return text.substr(start + open.size(), end - start - open.size());
}

} // namespace

std::string UnescapeHtml(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{
        {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                // Decoded text is not looked at again, because i moves past the whole entity:
                // "&amp;lt;" becomes "&lt;" and not "<". An ampersand that starts none of the five
                // entities is copied as it is.
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

std::vector<SheetLabel> SheetPage::Labels() const {
    std::vector<SheetLabel> labels;
    const std::string_view html(m_html);
    std::size_t at = 0;
    // The class value is left open here, so a figure that has more classes after "label" is found
    // too.
    while ((at = html.find("<figure class=\"label", at)) != std::string_view::npos) {
        const std::size_t end = html.find("</figure>", at);
        const std::string_view figure = html.substr(at, end - at);
        SheetLabel label;
        const std::size_t svg = figure.find("<svg");
        if (svg != std::string_view::npos) {
            const std::size_t svgEnd = figure.find("</svg>", svg);
            // The 6 is the length of "</svg>", which keeps the closing tag in the copied element.
            label.svg = std::string(figure.substr(svg, svgEnd + 6 - svg));
        }
        label.code = UnescapeHtml(Between(figure, "<span class=\"code\">", "</span>"));
        label.note = UnescapeHtml(Between(figure, "<span class=\"note\">", "</span>"));
        labels.push_back(std::move(label));
        at = end;
    }
    return labels;
}

std::vector<std::string> SheetPage::PickListLocations(std::string_view number) const {
    std::vector<std::string> locations;
    const std::string_view html(m_html);
    // The closing tag is part of the search text, so number 1 does not match the heading of list
    // 12.
    const std::string heading = "<h3>Pick list " + std::string(number) + "</h3>";
    const std::size_t start = html.find(heading);
    if (start == std::string_view::npos) {
        return locations;
    }
    const std::string_view table = Between(html, "<tbody>", "</tbody>", start);
    std::size_t at = 0;
    while ((at = table.find("<tr class=\"pickline\">", at)) != std::string_view::npos) {
        locations.push_back(UnescapeHtml(Between(table, "<td class=\"code\">", "</td>", at)));
        // One character past the match is enough to keep find from returning the same row again.
        ++at;
    }
    return locations;
}

} // namespace harvo::server::sheet_testing
