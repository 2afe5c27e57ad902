#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// An answer read the way the handheld client reads it: the fault marker, the
// cut after the HTTP answer's declaration and after "</env:Envelope>", the
// escaped Code and Message, the payload taken 74 characters after
// "<returnValue>", un-escaped, parsed, and every text value decoded once more.
namespace harvo::server::testing {

struct ClientAnswer {
    bool fault = false;
    std::string code;
    std::string message;
    // The un-escaped payload as the client logs it.
    std::string payload;
    std::shared_ptr<pugi::xml_document> document;
    pugi::xml_node root;

    static ClientAnswer Read(std::string_view http_body, std::string_view answerRoot);
    bool ok() const { return !fault && code.empty(); }

    // Decoded text values, as the client's readers take them.
    static std::string Attr(const pugi::xml_node& node, const char* name);
    static std::int64_t AttrInt(const pugi::xml_node& node, const char* name);
    static std::string Text(const pugi::xml_node& node, const char* child);
    static std::int64_t Int(const pugi::xml_node& node, const char* child);
};

} // namespace harvo::server::testing
