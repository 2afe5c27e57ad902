#include "messages/answer_reading.h"

#include "shell/document/harvo_doc.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"
#include "transport/xml_values.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {

std::string DecodedAttribute(const XmlCursor& element, std::string_view name) {
    std::string scratch;
    return UnescapeXmlText(AttributeValue(element, name, scratch));
}

std::string DecodedChildText(const XmlCursor& element, std::string_view name) {
    return UnescapeXmlText(ChildElementText(element, name));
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
