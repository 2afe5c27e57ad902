#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Names and markers that the handheld client and harvo-server must agree on
// byte for byte. Changing any of them breaks the wire protocol with devices
// already in the field.
namespace harvo::wire {

// The one SOAP operation and how its request is framed.
inline constexpr std::string_view kOperationName = "processRequest";
inline constexpr std::string_view kSoapAction = "processRequest";
inline constexpr std::string_view kServiceNamespace = "urn:ZEV";
inline constexpr std::string_view kServicePrefix = "ns0";
inline constexpr std::string_view kHeaderParameter = "String_1";
inline constexpr std::string_view kBodyParameter = "String_2";
inline constexpr std::string_view kReturnElement = "returnValue";

// SOAP 1.1 envelope namespaces, in the order the client writes them.
inline constexpr std::string_view kSoapEnvelopeNamespace =
    "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kXsdNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kSoapEncodingNamespace =
    "http://schemas.xmlsoap.org/soap/encoding/";

// Address: "http://" host ":" port "/" web path + kAddressSuffix. The server
// serves POST on "/" web path "/" kEndpointName and ignores the query.
inline constexpr std::string_view kDefaultWebPath = "zevgenericwebservice";
inline constexpr std::string_view kEndpointName = "ZEVGenericWebService";
inline constexpr std::string_view kAddressSuffix = "/ZEVGenericWebService?WSDL";

// The request body declares ISO-8859-1; answers arrive as UTF-8.
inline constexpr std::string_view kRequestCharset = "ISO-8859-1";
inline constexpr std::string_view kRequestContentType = "text/xml; charset=ISO-8859-1";

// Texts of the service's answers. The client reads answers by namespaces and
// local names; it still drops the declaration and what follows the envelope's
// end from the answer its response log keeps, and the server keeps answering
// with the "env" prefix and the returnValue in no namespace.
inline constexpr std::string_view kFaultMarker = "env:Fault";
inline constexpr std::string_view kDeclarationEnd = "?>";
inline constexpr std::string_view kEnvelopeEnd = "</env:Envelope>";
inline constexpr std::string_view kReturnValueStart = "<returnValue>";
inline constexpr std::string_view kReturnValueEnd = "</returnValue>";
inline constexpr std::string_view kProbeAnswerMarker = "<?xml version=";

// The answer document inside returnValue starts with this declaration, escaped
// for "&", "<" and ">" only: the 61 characters that devices which cut the
// document out at a fixed offset after "<returnValue>" skip.
inline constexpr std::string_view kAnswerDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
inline constexpr std::string_view kEscapedAnswerDeclaration =
    "&lt;?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?&gt;";
inline constexpr std::size_t kAnswerPayloadOffset =
    kReturnValueStart.size() + kEscapedAnswerDeclaration.size();
static_assert(kEscapedAnswerDeclaration.size() == 61);
static_assert(kAnswerPayloadOffset == 74);

// Server-reported errors: escaped elements Code and Message inside returnValue.
inline constexpr std::string_view kCodeElement = "Code";
inline constexpr std::string_view kMessageElement = "Message";
inline constexpr std::string_view kInvalidUserCode = "1";
inline constexpr std::string_view kErrorCode = "Error";
// The refusal of a count line request when no line is left to count; the
// client shows the first one of a count that just began as a warning.
inline constexpr std::string_view kFirstCountWarningCode = "HRVO028";

// Messages of the service's answers that the client tells apart byte for byte,
// so they must not be corrected (note the missing blank after "message." in
// kNoConnectionMessage). harvo-server sends the first with kInvalidUserCode.
inline constexpr std::string_view kInvalidUserMessage =
    "Not able to create normal return message. Invalid user, check log files.";
inline constexpr std::string_view kNoConnectionMessage =
    "Not able to create normal return message.Connection is not possible, check if Corvane "
    "server is down and log files.";
inline constexpr std::string_view kServerDownMessage =
    "Not able to create normal return message. Possible Corvane server down, check log files.";

// Status codes of a pick list, sent as the pick list answer's SC and the pick
// line answer's StatusCode: open, being picked by a device, finished. A pick
// line answer with kPickListFinished carries no line.
inline constexpr int kPickListOpen = 10;
inline constexpr int kPickListPicking = 20;
inline constexpr int kPickListFinished = 30;

// Namespaces of the service header and the request documents: the configured
// namespace base followed by these paths (a request root adds its own name).
inline constexpr std::string_view kHeaderNamespacePath =
    "/webservice/generated/xmlbindings/ZEVServiceHeader";
inline constexpr std::string_view kRequestNamespacePath =
    "/webservice/generated/xmlbindings/Harvo/";
inline constexpr std::string_view kServiceHeaderElement = "ZEVServiceHeader";
// The header's children that the service reads: the function code, the plant
// code and the device code.
inline constexpr std::string_view kHeaderFunctionElement = "function";
inline constexpr std::string_view kHeaderPlantElement = "customer";
inline constexpr std::string_view kHeaderDeviceElement = "webuser";
inline constexpr std::string_view kApplicationName = "ZEV Harvo";
// Sent in every service header; the client also shows it, and both programs
// print it for --version (the build's project version must match it).
inline constexpr std::string_view kApplicationVersion = "2.03";
inline constexpr std::string_view kDefaultNamespaceBase = "http://harvo.org";

// Function codes of the service header's "function" element.
inline constexpr std::string_view kFunctionSettings = "HARVOSETTINGS";
inline constexpr std::string_view kFunctionPickList = "HARVOPICKLIST";
inline constexpr std::string_view kFunctionPickLineAndQuantity = "HARVOPICKLINEANDQUANTITY";
inline constexpr std::string_view kFunctionUniqueStockItem = "HARVOUNIQUESTOCKITEM";
inline constexpr std::string_view kFunctionStockroomLocation = "HARVOSTOCKROOMLOCATION";
inline constexpr std::string_view kFunctionCountLine = "HARVOCOUNTLINE";
inline constexpr std::string_view kFunctionStockCount = "HARVOSTOCKCOUNT";
inline constexpr std::string_view kFunctionStockCorrection = "HARVOSTOCKCORRECTION";
inline constexpr std::string_view kFunctionStockedItems = "HARVOSTOCKEDITEMS";
inline constexpr std::string_view kFunctionMoveStock = "HARVOMOVESTOCK";

// One service function: the header's values and the root elements of its
// documents. The client reads no answer of stock count, stock correction and
// move stock; the server still answers them under the answer root named here.
// The transaction type of the functions that only read at the service.
inline constexpr std::string_view kTransactionRetrieve = "Retrieve";

struct ServiceFunction {
    std::string_view functionCode;
    std::string_view messageId;
    std::string_view transactionType;
    std::string_view requestRoot;
    std::string_view answerRoot;
};

inline constexpr std::array<ServiceFunction, 10> kServiceFunctions{{
    {kFunctionSettings, "ID001", "Retrieve", "HarvoSettingsRequest", "HarvoSettingsResponse"},
    {kFunctionPickList, "ID002", "Update", "HarvoPickListRequest", "HarvoPickListResponse"},
    {kFunctionPickLineAndQuantity, "ID003", "Update", "HarvoPickLineAndQuantityRequest",
     "HarvoPickLineAndQuantityResponse"},
    {kFunctionUniqueStockItem, "ID004", "Retrieve", "HarvoUniqueStockItemRequest",
     "HarvoUniqueStockItemResponse"},
    {kFunctionStockroomLocation, "ID001", "Retrieve", "HarvoStockroomLocationRequest",
     "HarvoStockroomLocationResponse"},
    {kFunctionCountLine, "ID001", "Retrieve", "HarvoCountLineRequest", "HarvoCountLineResponse"},
    {kFunctionStockCount, "ID001", "Update", "HarvoStockCountRequest", "HarvoStockCountResponse"},
    {kFunctionStockCorrection, "ID005", "Update", "HarvoStockCorrectionRequest",
     "HarvoStockCorrectionResponse"},
    {kFunctionStockedItems, "ID001", "Retrieve", "HarvoStockedItemsRequest",
     "HarvoStockedItemsResponse"},
    {kFunctionMoveStock, "ID004", "Update", "HarvoMoveStockRequest", "HarvoMoveStockResponse"},
}};

// The function of a header's function code, or nullptr when none has it.
constexpr const ServiceFunction* FindServiceFunction(std::string_view functionCode) {
    for (const ServiceFunction& function : kServiceFunctions) {
        if (function.functionCode == functionCode) {
            return &function;
        }
    }
    return nullptr;
}

} // namespace harvo::wire
