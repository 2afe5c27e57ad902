#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace harvo::server {

// Typed reading of a request document's values. A required value that is
// missing or not a number throws ServiceError HRVO001, so an unreadable request
// never reaches the store.
class RequestFields final {
public:
    explicit RequestFields(pugi::xml_node element) : m_element(element) {}

    std::optional<std::string> Text(std::string_view child) const;
    std::int64_t RequiredInt(std::string_view child) const;
    std::optional<std::int64_t> OptionalInt(std::string_view child) const;
    std::int64_t RequiredAttributeInt(std::string_view attribute) const;

    // Parses a whole decimal integer, blanks around it allowed.
    static std::optional<std::int64_t> ParseInt(std::string_view text);

    pugi::xml_node element() const { return m_element; }

private:
    pugi::xml_node m_element;
};

} // namespace harvo::server
