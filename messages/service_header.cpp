/*
 * Builds the header text that accompanies a request, choosing between saved and edited codes by a
 * single document flag. Both code functions test the same flag, so plant and device always come
 * from the same set.
 */
#include "messages/service_header.h"

#include "messages/request_body_writer.h"
#include "shell/document/harvo_doc.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo {

// The result is a view that owns no characters, so it must not be kept across a change to the
// document's codes.
std::string_view SentPlantCode(const CHarvoDoc& doc) {
    return doc.useEditedSettings ? doc.editPlantCode : doc.plantCode;
}

std::string_view SentDeviceCode(const CHarvoDoc& doc) {
    return doc.useEditedSettings ? doc.editPdaCode : doc.pdaCode;
}

std::string BuildServiceHeaderText(const CHarvoDoc& doc, std::string_view namespaceBase,
                                   const wire::ServiceFunction& function) {
    // One line, four blanks before each child and two before the root's xmlns:
    // the layout the service has always received.
    std::string text;
    text.reserve(512);
    text.append(kRequestDeclaration);
    text.append("<").append(wire::kServiceHeaderElement).append("  xmlns=\"");
    text.append(namespaceBase).append(wire::kHeaderNamespacePath).append("\">");
    // Values are written as given, so text that may hold markup characters must be escaped by the
    // caller, as the plant and device codes are.
    const auto child = [&text](std::string_view name, std::string_view value) {
        text.append("    <").append(name).append(" xmlns=\"\">");
        text.append(value);
        text.append("</").append(name).append(">");
    };
    child("messageID", function.messageId);
    child("transactionType", function.transactionType);
    child(wire::kHeaderFunctionElement, function.functionCode);
    child("application", wire::kApplicationName);
    // Written without the helper because the value itself starts with a blank.
    text.append("    <version xmlns=\"\"> ").append(wire::kApplicationVersion).append("</version>");
    child(wire::kHeaderPlantElement, EscapeXmlText(SentPlantCode(doc)));
    child(wire::kHeaderDeviceElement, EscapeXmlText(SentDeviceCode(doc)));
    text.append("</").append(wire::kServiceHeaderElement).append(">");
    return text;
}

} // namespace harvo
