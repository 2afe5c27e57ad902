/*
 * Reads one request element's children and attributes as text or 64-bit integers. Child lookups go
 * through Text and numbers through ParseInt, which reports bad input as nullopt; the calling
 * method then decides between passing nullopt on and throwing the refusal.
 */
#include "server/soap/request_fields.h"

#include <charconv>

#include "server/soap/xml_input.h"
#include "server/warehouse/service_error.h"

namespace harvo::server {

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

// Blanks are trimmed by hand because from_chars skips none. It takes a leading minus but no plus,
// so " -5 " gives -5 and "+5" gives nullopt.
std::optional<std::int64_t> RequestFields::ParseInt(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer check rejects "12x", where from_chars stops after 12 without an error; a
    // number beyond 64 bits sets ec.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> RequestFields::Text(std::string_view child) const {
    const pugi::xml_node node = XmlInput::Child(m_element, child);
    if (!node) {
        return std::nullopt;
    }
    return XmlInput::Text(node);
}

std::int64_t RequestFields::RequiredInt(std::string_view child) const {
    const auto text = Text(child);
    const auto value = text ? ParseInt(*text) : std::nullopt;
    if (!value) {
        throw ServiceError::Refusal(refusal::kRequestUnreadable);
    }
    return *value;
}

std::optional<std::int64_t> RequestFields::OptionalInt(std::string_view child) const {
    const auto text = Text(child);
    // Only an absent child counts as omitted; an empty one yields "", which ParseInt rejects, so
    // it is refused.
    if (!text) {
        return std::nullopt;
    }
    const auto value = ParseInt(*text);
    if (!value) {
        throw ServiceError::Refusal(refusal::kRequestUnreadable);
    }
    return value;
}

std::int64_t RequestFields::RequiredAttributeInt(std::string_view attribute) const {
    const pugi::xml_attribute found = m_element.attribute(std::string(attribute).c_str());
    const auto value = found ? ParseInt(found.value()) : std::nullopt;
    if (!value) {
        throw ServiceError::Refusal(refusal::kRequestUnreadable);
    }
    return *value;
}

} // namespace harvo::server
