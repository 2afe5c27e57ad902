#pragma once

#include <string>
#include <string_view>

namespace harvo {

class CHarvoDoc;
namespace wire {
struct ServiceFunction;
}

// The service header document that identifies the device to the service: the
// function's messageID, transactionType and function code, the application and
// its version, and the plant (customer) and device (web user) codes. During a
// connection test it carries the codes under test, so the server judges the
// values the operator is about to save.
std::string BuildServiceHeaderText(const CHarvoDoc& doc, std::string_view namespaceBase,
                                   const wire::ServiceFunction& function);

// The plant and device codes a request sends: the values under test while the
// settings screen tests a connection, the saved ones otherwise.
std::string_view SentPlantCode(const CHarvoDoc& doc);
std::string_view SentDeviceCode(const CHarvoDoc& doc);

} // namespace harvo
