/*
 * Builds the request texts that tests send to the service, by joining strings and not through an
 * XML library, so that blanks, line feeds and the order of elements stay under the tests' control.
 * A body function makes the children with Element and wraps them with RequestDocument;
 * ServiceHeader makes the matching header, and Envelope joins both into the text to send. Nothing
 * is checked on the way. Line feeds differ from one request to the next and are part of the
 * expected text, so they should not be evened out.
 */
#include "client_requests.h"

#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace harvo::server::testing {

namespace {

// Opens the header and each request document; the envelope carries another declaration, with its
// own encoding.
constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

std::string N(std::int64_t value) {
    return std::to_string(value);
}

// The value goes in as it is, so callers pass free text through EscapeXmlText first; numbers need
// no escaping.
std::string Element(std::string_view name, std::string_view value) {
    return "<" + std::string(name) + " xmlns=\"\">" + std::string(value) + "</" +
           std::string(name) + ">";
}

// One element per uid, side by side without a list element around them, in the given order and
// with duplicates kept. No uids give an empty text, so the request then has no trace of the list.
std::string ScannedItems(const std::vector<std::int64_t>& uids) {
    std::string text;
    for (const std::int64_t uid : uids) {
        text += "<ScannedUniqueItems xmlns=\"\"><UID xmlns=\"\">" + N(uid) +
                "</UID></ScannedUniqueItems>";
    }
    return text;
}

} // namespace

// Only customer and webuser are escaped; function, messageId and transactionType must be fit for
// XML as they are. This form takes any combination, so a test can also send a header that does not
// match its function.
std::string ServiceHeader(std::string_view function, std::string_view messageId,
                          std::string_view transactionType, std::string_view customer,
                          std::string_view webuser) {
    std::string text(kDeclaration);
    text += "<ZEVServiceHeader  xmlns=\"" + std::string(kNamespaceBase) +
            "/webservice/generated/xmlbindings/ZEVServiceHeader\">";
    text += "    " + Element("messageID", messageId);
    text += "    " + Element("transactionType", transactionType);
    text += "    " + Element("function", function);
    text += "    " + Element("application", "ZEV Harvo");
    // The blank before the number is part of the value.
    text += "    " + Element("version", " 2.03");
    text += "    " + Element("customer", EscapeXmlText(customer));
    text += "    " + Element("webuser", EscapeXmlText(webuser));
    text += "</ZEVServiceHeader>";
    return text;
}

// The device's plant goes out as customer and its code as webuser.
std::string ServiceHeader(std::string_view function, const Device& device) {
    const wire::ServiceFunction* known = wire::FindServiceFunction(function);
    // A function that the table lacks still gets a complete header, with ID001 and Retrieve, so a
    // test can send a name the service does not know.
    return ServiceHeader(function, known ? known->messageId : "ID001",
                         known ? known->transactionType : "Retrieve", device.plant, device.code);
}

// Both arguments are whole documents, declarations included, and travel as text inside the two
// strings. Free text in them is therefore escaped twice, once when its element was built and once
// here, and a reader has to undo both. Callers pass the documents unescaped.
std::string Envelope(std::string_view header, std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:soap-enc=\"http://schemas.xmlsoap.org/soap/encoding/\">"
           "<soap:Body><ns0:processRequest xmlns:ns0=\"urn:ZEV\"><String_1>" +
           EscapeXmlText(header) + "</String_1><String_2>" + EscapeXmlText(body) +
           "</String_2></ns0:processRequest></soap:Body></soap:Envelope>";
}

// The root's name is used three times: in both tags and as the last part of the namespace, so a
// new request needs only its name and its children.
std::string RequestDocument(std::string_view root, std::string_view children) {
    return std::string(kDeclaration) + "<" + std::string(root) + "  xmlns=\"" +
           std::string(kNamespaceBase) + "/webservice/generated/xmlbindings/Harvo/" +
           std::string(root) + "\">" + std::string(children) + "</" + std::string(root) + ">";
}

// Both codes are free text and are escaped; the line feed comes once, after the second element.
std::string SettingsBody(std::string_view plant, std::string_view pda) {
    return RequestDocument("HarvoSettingsRequest", Element("PlantCode", EscapeXmlText(plant)) +
                                                       Element("PDACode", EscapeXmlText(pda)) +
                                                       "\n");
}

std::string PickListBody(std::int64_t device, std::int64_t stockroom, std::string_view area) {
    std::string children =
        Element("MobileDevice_ID", N(device)) + Element("Stockroom_ID", N(stockroom)) + "\n";
    // The text "-1" stands for no area and leaves the element out. An empty area is something
    // else: it sends the element with no content.
    if (area != "-1") {
        children += Element("AreaCode", EscapeXmlText(area)) + "\n";
    }
    return RequestDocument("HarvoPickListRequest", children);
}

// Either pointer may be null, and its part is then left out; with both null only the device is
// sent. A picked quantity of 0 is still sent as a line, since the pointer decides and not the
// number.
std::string PickLineBody(std::int64_t device, const std::int64_t* pickList, const Picked* picked) {
    std::string children = Element("MobileDevice_ID", N(device));
    if (pickList != nullptr) {
        children += Element("PickList_ID", N(*pickList)) + "\n";
    }
    if (picked != nullptr) {
        // The three values are numbers, so they can go into the attributes without escaping.
        children += "<PickedLine xmlns=\"\"  PickingSequence_ID=\"" + N(picked->ps) +
                    "\" StockroomLocation_ID=\"" + N(picked->slid) + "\" QtyPicked=\"" +
                    N(picked->qty) + "\"/>";
    }
    return RequestDocument("HarvoPickLineAndQuantityRequest", children);
}

// Without line feeds, unlike most of the other bodies. The code is text and is escaped, while
// checkLocation is written as the number given.
std::string UniqueItemBody(std::int64_t device, std::int64_t location, std::int64_t srg,
                           std::string_view code, int checkLocation) {
    return RequestDocument("HarvoUniqueStockItemRequest",
                           Element("MobileDevice_ID", N(device)) +
                               Element("StockroomLocation_ID", N(location)) +
                               Element("StockReservationPerGrade_ID", N(srg)) +
                               Element("UniqueItemIDCode", EscapeXmlText(code)) +
                               Element("CheckItemLocation", N(checkLocation)));
}

// The scan is passed on as text and escaped, even where it looks like a number, so a test can send
// any scanned code.
std::string LocationBody(std::int64_t device, std::int64_t stockroom, std::string_view area,
                         std::string_view scan, std::int64_t srg) {
    std::string children =
        Element("MobileDevice_ID", N(device)) + "\n" + Element("Stockroom_ID", N(stockroom)) + "\n";
    if (area != "-1") {
        children += Element("AreaCode", EscapeXmlText(area)) + "\n";
    }
    children += Element("StockroomLocationUnique_ID", EscapeXmlText(scan)) + "\n";
    // Here -1 means no reservation and drops the element, whereas 0 is sent as a value.
    if (srg != -1) {
        children += Element("StockReservationPerGrade_ID", N(srg)) + "\n";
    }
    return RequestDocument("HarvoStockroomLocationRequest", children);
}

// Has the same children as StockedItemsBody; only the root differs.
std::string CountLineBody(std::int64_t device, std::int64_t location) {
    return RequestDocument("HarvoCountLineRequest",
                           Element("MobileDevice_ID", N(device)) + "\n" +
                               Element("StockroomLocation_ID", N(location)) + "\n");
}

// The location appears twice, as an element and as an attribute of the counted line, both from the
// same argument. A count of 0 still sends a line with QtyCounted 0, which is not the same request
// as StockCountBodyWithoutLine.
std::string StockCountBody(std::int64_t device, std::int64_t location, std::int64_t srg,
                           std::int64_t counted) {
    return RequestDocument(
        "HarvoStockCountRequest",
        Element("MobileDevice_ID", N(device)) + "\n" +
            Element("StockroomLocation_ID", N(location)) + "\n" +
            "<CountedLines xmlns=\"\"> <CountedLine xmlns=\"\"  StockroomLocation_ID=\"" +
            N(location) + "\" StockReservationPerGrade_ID=\"" + N(srg) + "\" QtyCounted=\"" +
            N(counted) + "\"/></CountedLines> ");
}

// Leaves out the CountedLines element altogether and does not send an empty one.
std::string StockCountBodyWithoutLine(std::int64_t device, std::int64_t location) {
    return RequestDocument("HarvoStockCountRequest",
                           Element("MobileDevice_ID", N(device)) + "\n" +
                               Element("StockroomLocation_ID", N(location)) + "\n");
}

// The uids follow the three numbers directly; an empty list ends the request after
// StockReservationPerGrade_ID.
std::string CorrectionBody(std::int64_t device, std::int64_t location, std::int64_t srg,
                           const std::vector<std::int64_t>& uids) {
    return RequestDocument("HarvoStockCorrectionRequest",
                           Element("MobileDevice_ID", N(device)) +
                               Element("StockroomLocation_ID", N(location)) +
                               Element("StockReservationPerGrade_ID", N(srg)) + ScannedItems(uids));
}

std::string StockedItemsBody(std::int64_t device, std::int64_t location) {
    return RequestDocument("HarvoStockedItemsRequest",
                           Element("MobileDevice_ID", N(device)) + "\n" +
                               Element("StockroomLocation_ID", N(location)) + "\n");
}

// The quantity and the uids are independent: a quantity of 0 with uids 7 and 9 sends the 0 and two
// item elements. The target comes after the items, so their number shifts its position in the
// text.
std::string MoveBody(std::int64_t device, std::int64_t source, std::int64_t srg,
                     std::int64_t quantity, const std::vector<std::int64_t>& uids,
                     std::int64_t target) {
    return RequestDocument("HarvoMoveStockRequest",
                           Element("MobileDevice_ID", N(device)) +
                               Element("SourceStockroomLocation_ID", N(source)) +
                               Element("StockReservationPerGrade_ID", N(srg)) +
                               Element("MovedQtyNonUnique", N(quantity)) + ScannedItems(uids) +
                               Element("TargetStockroomLocation_ID", N(target)));
}

} // namespace harvo::server::testing
