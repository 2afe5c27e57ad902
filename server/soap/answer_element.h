#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harvo::server {

// One element of an answer document being built. Text values, in attributes
// and element text alike, are escaped twice when written: the client's XML
// parser undoes one escaping and its decoded-text step the other, so a value
// reaches the operator's screen exactly as stored.
class AnswerElement final {
public:
    explicit AnswerElement(std::string name) : m_name(std::move(name)) {}

    AnswerElement& Attribute(std::string_view name, std::string_view value);
    AnswerElement& Attribute(std::string_view name, std::int64_t value);
    // A child element holding a text or a number.
    AnswerElement& TextChild(std::string_view name, std::string_view value);
    AnswerElement& TextChild(std::string_view name, std::int64_t value);
    // A child element holding text exactly as given, for values the client
    // reads without decoding (status codes).
    AnswerElement& RawChild(std::string_view name, std::string_view value);
    AnswerElement& Child(std::string_view name);

    // The whole answer document: the declaration the client skips by its
    // length, then this element as the root, in the service's namespace; every
    // other element carries xmlns="" so it stands in no namespace.
    std::string Document(std::string_view namespaceUri) const;

private:
    void Write(std::string& out, std::string_view namespaceUri) const;

    std::string m_name;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::optional<std::string> m_text;
    std::deque<AnswerElement> m_children;
};

} // namespace harvo::server
