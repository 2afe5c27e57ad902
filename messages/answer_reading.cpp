#include "messages/answer_reading.h"

#include "shell/document/harvo_doc.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"
#include "transport/xml_values.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {

namespace {

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// UnescapeXmlText, without its passes for the many values that need none.
std::string SecondDecoding(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // Values are short: a plain loop costs less than a search.
    bool plain = !IsXmlSpace(text.front()) && !IsXmlSpace(text.back());
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        plain = text[i] != '&';
    }
    return plain ? std::string(text) : UnescapeXmlText(text);
}

} // namespace

std::string DecodedAttribute(const XmlCursor& element, std::string_view name) {
    std::string scratch;
    return SecondDecoding(AttributeValue(element, name, scratch));
}

std::string DecodedChildText(const XmlCursor& element, std::string_view name) {
    return SecondDecoding(ChildElementText(element, name));
}

std::int64_t AttributeInt64(const XmlCursor& element, std::string_view name) {
    std::string scratch;
    return TextToInt64(AttributeValue(element, name, scratch));
}

std::int32_t AttributeInt(const XmlCursor& element, std::string_view name) {
    std::string scratch;
    return TextToInt(AttributeValue(element, name, scratch));
}

std::int64_t ChildInt64(const XmlCursor& element, std::string_view name) {
    return TextToInt64(ChildElementText(element, name));
}

std::int32_t ChildInt(const XmlCursor& element, std::string_view name) {
    return TextToInt(ChildElementText(element, name));
}

void LogReadError(const CHarvoDoc& doc, std::string_view errorText, std::string_view what) {
    std::string line(errorText);
    line.append(NarrowText(what));
    WriteActivityLog(doc.storageLocation, line);
}

} // namespace harvo
