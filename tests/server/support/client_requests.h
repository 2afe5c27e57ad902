#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Requests written out by hand exactly as the handheld client builds them:
// declaration, root with two blanks before its xmlns, children with xmlns="",
// the line feeds where the client writes them, and the envelope on one line
// with both documents escaped into String_1 and String_2.
namespace harvo::server::testing {

inline constexpr std::string_view kNamespaceBase = "http://harvo.org";

struct Device {
    std::string plant = "DEMO";
    std::string code = "HH01";
    std::int64_t id = 5087;
};

std::string ServiceHeader(std::string_view function, std::string_view messageId,
                          std::string_view transactionType, std::string_view customer,
                          std::string_view webuser);
// The header for `function` as the client's message table gives it.
std::string ServiceHeader(std::string_view function, const Device& device);
std::string Envelope(std::string_view header, std::string_view body);

// Request documents; `children` is the text between the root's tags.
std::string RequestDocument(std::string_view root, std::string_view children);

std::string SettingsBody(std::string_view plant, std::string_view pda);
std::string PickListBody(std::int64_t device, std::int64_t stockroom, std::string_view area);
struct Picked {
    std::int64_t ps, slid, qty;
};
std::string PickLineBody(std::int64_t device, const std::int64_t* pickList, const Picked* picked);
std::string UniqueItemBody(std::int64_t device, std::int64_t location, std::int64_t srg,
                           std::string_view code, int checkLocation);
std::string LocationBody(std::int64_t device, std::int64_t stockroom, std::string_view area,
                         std::string_view scan, std::int64_t srg);
std::string CountLineBody(std::int64_t device, std::int64_t location);
std::string StockCountBody(std::int64_t device, std::int64_t location, std::int64_t srg,
                           std::int64_t counted);
std::string StockCountBodyWithoutLine(std::int64_t device, std::int64_t location);
std::string CorrectionBody(std::int64_t device, std::int64_t location, std::int64_t srg,
                           const std::vector<std::int64_t>& uids);
std::string StockedItemsBody(std::int64_t device, std::int64_t location);
std::string MoveBody(std::int64_t device, std::int64_t source, std::int64_t srg,
                     std::int64_t quantity, const std::vector<std::int64_t>& uids,
                     std::int64_t target);

} // namespace harvo::server::testing
