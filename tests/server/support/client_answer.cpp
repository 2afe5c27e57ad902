/*
 * Turns the body of an HTTP answer into a ClientAnswer in one pass of text cuts, with XML parsing
 * only at the end. Read stops at the first thing it finds: a fault, an error code, or else the
 * payload, so the document exists only in the last case. The static readers then take values from
 * nodes under the root.
 */
#include "client_answer.h"

#include <cstdlib>

#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo::server::testing {

namespace {

// The tags are looked for in their escaped form, first with the empty xmlns, then without. A
// missing tag or a closing one that comes too early gives an empty text. The plain opening tag for
// Code has 12 characters: found at 100 with the closing tag at 115, it yields 3 characters from
// 112.
std::string PayloadElementText(std::string_view answer, std::string_view name) {
    std::string open = "&lt;" + std::string(name) + " xmlns=\"\"&gt;";
    if (answer.find(open) == std::string_view::npos) {
        open = "&lt;" + std::string(name) + "&gt;";
    }
    const std::string close = "&lt;/" + std::string(name) + "&gt;";
    const std::size_t start = answer.find(open);
    const std::size_t end = answer.find(close);
    if (start == std::string_view::npos || end == std::string_view::npos ||
        end < start + open.size()) {
        return {};
    }
    return std::string(answer.substr(start + open.size(), end - start - open.size()));
}

} // namespace

ClientAnswer ClientAnswer::Read(std::string_view body, std::string_view answerRoot) {
    ClientAnswer answer;
    const std::size_t fault = body.find(wire::kFaultMarker);
    // A marker at position 0 does not count, as with the other cuts here that ask for a position
    // above 0.
    if (fault != std::string_view::npos && fault > 0) {
        answer.fault = true;
        return answer;
    }
    std::string text(body);
    const std::size_t declaration = text.find("?>");
    if (declaration != std::string::npos && declaration > 0) {
        text.erase(0, declaration + 2);
    }
    const std::size_t end = text.find(wire::kEnvelopeEnd);
    if (end != std::string::npos) {
        text.erase(end + wire::kEnvelopeEnd.size());
    }
    const std::string code = PayloadElementText(text, "Code");
    // An empty code or a single blank means no error, and reading goes on to the payload.
    if (!code.empty() && code != " ") {
        answer.code = code;
        answer.message = PayloadElementText(text, "Message");
        return answer;
    }
    const std::size_t start = text.find(wire::kReturnValueStart);
    const std::size_t stop = text.find(wire::kReturnValueEnd);
    if (start != std::string::npos && start > 0 && stop != std::string::npos && stop > 0) {
        // The length is chosen so that the cut ends just behind the closing marker. With an offset
        // of 74, a start at 300 and a stop at 900, it runs from 374 to 900 plus the marker's
        // length.
        text =
            text.substr(start + wire::kAnswerPayloadOffset,
                        stop + wire::kReturnValueEnd.size() - start - wire::kAnswerPayloadOffset);
    }
    // The cut took the opening marker away; it is put back so that the text has one outer element,
    // whose child is the answer's root.
    answer.payload = UnescapeXmlText(std::string(wire::kReturnValueStart) + text);
    answer.document = std::make_shared<pugi::xml_document>();
    answer.document->load_string(answer.payload.c_str());
    // The node only points into the document and is valid as long as a copy of the answer keeps
    // that alive.
    answer.root = answer.document->document_element().child(std::string(answerRoot).c_str());
    return answer;
}

// The parser has resolved entities once already; this is the second decoding. An attribute that is
// absent reads as an empty text.
std::string ClientAnswer::Attr(const pugi::xml_node& node, const char* name) {
    return UnescapeXmlText(node.attribute(name).value());
}

// Absent, empty and non-numeric values all give 0, so a test cannot tell them from a real 0; "12
// x" gives 12.
std::int64_t ClientAnswer::AttrInt(const pugi::xml_node& node, const char* name) {
    return std::strtoll(node.attribute(name).value(), nullptr, 10);
}

std::string ClientAnswer::Text(const pugi::xml_node& node, const char* child) {
    return UnescapeXmlText(node.child(child).text().get());
}

std::int64_t ClientAnswer::Int(const pugi::xml_node& node, const char* child) {
    return std::strtoll(node.child(child).text().get(), nullptr, 10);
}

} // namespace harvo::server::testing
