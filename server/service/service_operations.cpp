/*
 * Answers one service call by turning a header text and a body text into a ServiceOutcome. Handle
 * reads the function name and device codes from the header, picks a handler through HandlerOf, and
 * lets it copy request fields into a store request, call the store and fill the answer tree.
 * Writes take a longer path: the normalised request is first looked up among remembered answers,
 * and a LastWrite record goes to the store along with the change. Failures come back as
 * exceptions, which Handle turns into a refusal, an unanswered outcome or a rethrow. Once the
 * answer has been sent or lost, MarkDelivered or MarkUndelivered is called with the remembered
 * serial, and Undone replaces an outcome whose commit failed.
 */
#include "server/service/service_operations.h"

#include <exception>
#include <functional>

#include <pugixml.hpp>

#include "server/soap/answer_element.h"
#include "server/soap/request_fields.h"
#include "server/soap/xml_input.h"
#include "server/warehouse/commit_unknown.h"
#include "server/warehouse/service_error.h"
#include "server/warehouse/store_would_wait.h"
#include "server/warehouse/warehouse_store.h"
#include "wire/service_constants.h"

namespace harvo::server {

namespace {

// The text promises that nothing was changed, so it may be used only where that holds: in the
// general failure branch of Handle and in Undone. The CommitUnknown branch sends no text at all,
// because there the promise could be false.
constexpr std::string_view kUnexpectedFailure =
    "The warehouse service could not complete the request; nothing was changed.";

// The codes of the service header. customer is read from the plant element and webuser from the
// device element; Handle passes them on in that order as the first two members of
// DeviceCredentials.
struct Header {
    std::string function;
    std::string customer;
    std::string webuser;
};

// Gives nullopt when the text does not parse or its root is not the service header element. Handle
// answers that with a Client fault, since without a function name there is no answer root to build
// a refusal in.
std::optional<Header> ReadHeader(std::string_view text) {
    pugi::xml_document document;
    if (!XmlInput::Parse(text, document, pugi::encoding_utf8).accepted()) {
        return std::nullopt;
    }
    const pugi::xml_node root = document.document_element();
    if (XmlInput::LocalName(root) != wire::kServiceHeaderElement) {
        return std::nullopt;
    }
    const RequestFields fields(root);
    // A missing field becomes an empty string instead of making the header unreadable. An absent
    // function name therefore goes on to the function lookup, and absent device codes reach the
    // store as empty codes.
    return Header{fields.Text(wire::kHeaderFunctionElement).value_or(""),
                  fields.Text(wire::kHeaderPlantElement).value_or(""),
                  fields.Text(wire::kHeaderDeviceElement).value_or("")};
}

// Collects the UID of each ScannedUniqueItems child in document order. Duplicates are kept, and a
// request without such children gives an empty vector, not a refusal.
std::vector<std::int64_t> ScannedItems(const RequestFields& request) {
    std::vector<std::int64_t> ids;
    for (const pugi::xml_node child : request.element().children()) {
        // Children that are not elements, such as text or comments between the items, are skipped
        // before the name is compared.
        if (child.type() == pugi::node_element &&
            XmlInput::LocalName(child) == "ScannedUniqueItems") {
            ids.push_back(RequestFields(child).RequiredInt("UID"));
        }
    }
    return ids;
}

void AddPickLine(AnswerElement& root, const PickLineRecord& line) {
    AnswerElement& element = root.Child("PickLine");
    element.TextChild("PLID", line.PLID)
        .TextChild("PS", line.PS)
        .TextChild("SLID", line.SLID)
        .TextChild("SLUI", line.SLUI)
        .TextChild("PC", line.PC)
        .TextChild("PCD", line.PCD)
        .TextChild("SC", line.SC)
        .TextChild("SCD", line.SCD)
        .TextChild("GC", line.GC)
        .TextChild("GD", line.GD)
        .TextChild("CNO", line.CNO)
        .TextChild("CAN", line.CAN)
        .TextChild("QTP", line.QTP)
        .TextChild("INS", line.INS)
        .TextChild("FSC", line.FSC);
    // PLM and PLE are written even when the line has no modifications or emblems, so an empty list
    // shows up as an empty element and not as a missing one.
    AnswerElement& modifications = element.Child("PLM");
    for (const ModificationRecord& modification : line.PLM) {
        modifications.Child("Modification")
            .Attribute("WOLID", modification.WOLID)
            .Attribute("MS", modification.MS)
            .Attribute("MC", modification.MC)
            .Attribute("MD", modification.MD);
    }
    AnswerElement& emblems = element.Child("PLE");
    for (const EmblemRecord& emblem : line.PLE) {
        emblems.Child("Emblem")
            .Attribute("WOLID", emblem.WOLID)
            .Attribute("EC", emblem.EC)
            .Attribute("ED", emblem.ED);
    }
}

// Shared by the PickLineAndQuantity handler and the pickAnswer callback that Handle sets up, so
// the answer kept with a write has the same form as the one sent. Change the layout here and both
// follow.
void AddPickLineAnswer(AnswerElement& root, const PickLineAnswer& answer) {
    root.TextChild("PickList_ID", answer.pickListId);
    // Without a line the PickLine element is left out altogether; PickList_ID and StatusCode are
    // still written.
    if (answer.line) {
        AddPickLine(root, *answer.line);
    }
    root.RawChild("StatusCode", std::to_string(answer.statusCode));
}

// The answer of a write that succeeded without a result of its own.
void AddResultOk(AnswerElement& root) {
    root.RawChild("Result", "OK");
}

// Builds the answer of one function from its request; refusals are thrown.
// A write is given the record to keep of it, or null.
using Handler = std::function<void(WarehouseStore&, DeviceCredentials&, const RequestFields&,
                                   AnswerElement&, LastWrite*)>;

void Settings(WarehouseStore& store, DeviceCredentials& device, const RequestFields& request,
              AnswerElement& root, LastWrite*) {
    // The body repeats the header's codes; a body naming another device is
    // not that device's request.
    const auto plant = request.Text("PlantCode");
    const auto pda = request.Text("PDACode");
    // The codes are compared only when the body carries them, so a body without PlantCode or
    // PDACode passes on the header's codes alone. The check stands before the store call, so a
    // mismatch is refused without the store being asked.
    if ((plant && *plant != device.plantCode) || (pda && *pda != device.deviceCode)) {
        throw ServiceError::InvalidUser();
    }
    const SettingsAnswer answer = store.Settings(device);
    // The braces around USLA allow only a conversion that cannot lose a value, so changing the
    // field to a type that does not fit into 64 signed bits fails to compile instead of
    // truncating.
    root.Child("Settings")
        .Attribute("USLA", std::int64_t{answer.USLA})
        .Attribute("SRID", answer.SRID)
        .Attribute("AREA", answer.AREA)
        .Attribute("MDID", answer.MDID);
    root.Child("Plant")
        .Attribute("PID", answer.plant.PID)
        .Attribute("PN", answer.plant.PN)
        .Attribute("S", answer.plant.S)
        .Attribute("C", answer.plant.C)
        .Attribute("ZIP", answer.plant.ZIP)
        .Attribute("ST", answer.plant.ST);
    AnswerElement& stockrooms = root.Child("Stockrooms");
    for (const StockroomRecord& stockroom : answer.stockrooms) {
        stockrooms.Child("Stockroom")
            .Attribute("SRIDS", stockroom.SRIDS)
            .Attribute("SRC", stockroom.SRC)
            .Attribute("PDD", stockroom.PDD)
            .Attribute("PLPA", std::int64_t{stockroom.PLPA});
    }
    AnswerElement& areas = root.Child("StockRoomAreas");
    for (const StockRoomAreaRecord& area : answer.areas) {
        areas.Child("StockRoomArea")
            .Attribute("SRIDS", area.SRIDS)
            .Attribute("SRC", area.SRC)
            .Attribute("ARCD", area.ARCD);
    }
}

// IsWrite leaves this function out, so it gets no record and its answer is not remembered: the
// same request sent again calls TakePickList again.
void PickList(WarehouseStore& store, DeviceCredentials& device, const RequestFields& request,
              AnswerElement& root, LastWrite*) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    PickListRequest pick;
    pick.stockroomId = request.RequiredInt("Stockroom_ID");
    // Stays an optional: an absent AreaCode reaches the store as absent, not as an empty code.
    pick.areaCode = request.Text("AreaCode");
    const PickListAnswer answer = store.TakePickList(device, pick);
    root.Child("PickList")
        .Attribute("PLID", answer.PLID)
        .Attribute("PLNR", answer.PLNR)
        .Attribute("QLM", answer.QLM)
        .Attribute("QPM", answer.QPM)
        .Attribute("QL", answer.QL)
        .Attribute("QP", answer.QP)
        .Attribute("QPL", answer.QPL)
        .Attribute("SC", std::to_string(answer.SC));
}

// Serves two kinds of request. Without a PickedLine element it only asks for a line and last is
// null; with one it also confirms the picked quantity and last points to the record to keep.
void PickLineAndQuantity(WarehouseStore& store, DeviceCredentials& device,
                         const RequestFields& request, AnswerElement& root, LastWrite* last) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    PickLineRequest pick;
    pick.pickListId = request.OptionalInt("PickList_ID");
    // IsWrite makes this same test on the same root element. The two must stay in step: if only
    // this one found the line, the pick would be confirmed without a record, and a repeat of it
    // could not be recognised.
    if (const pugi::xml_node picked = XmlInput::Child(request.element(), "PickedLine")) {
        const RequestFields line(picked);
        pick.picked = PickedLine{line.RequiredAttributeInt("PickingSequence_ID"),
                                 line.RequiredAttributeInt("StockroomLocation_ID"),
                                 line.RequiredAttributeInt("QtyPicked")};
    }
    AddPickLineAnswer(root, store.PickLine(device, pick, last));
}

void UniqueStockItem(WarehouseStore& store, DeviceCredentials& device, const RequestFields& request,
                     AnswerElement& root, LastWrite*) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    UniqueItemRequest find;
    find.locationId = request.RequiredInt("StockroomLocation_ID");
    find.stockLineId = request.RequiredInt("StockReservationPerGrade_ID");
    find.code = request.Text("UniqueItemIDCode").value_or("");
    // Only the value 1 turns the location check on; an absent element, 0 or 2 all leave it off.
    find.checkLocation = request.OptionalInt("CheckItemLocation").value_or(0) == 1;
    const UniqueItemAnswer answer = store.FindUniqueItem(device, find);
    root.Child("UniqueItemLine").TextChild("UID", answer.UID).TextChild("UCD", answer.UCD);
}

void StockroomLocation(WarehouseStore& store, DeviceCredentials& device,
                       const RequestFields& request, AnswerElement& root, LastWrite*) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    LocationRequest find;
    // An absent Stockroom_ID is handed to the store as -1, and an absent scan code below as an
    // empty string, so neither is refused here.
    find.stockroomId = request.OptionalInt("Stockroom_ID").value_or(-1);
    find.scanCode = request.Text("StockroomLocationUnique_ID").value_or("");
    const LocationAnswer answer = store.FindLocation(device, find);
    AnswerElement& location = root.Child("StockroomLocation");
    location.TextChild("SLID", answer.SLID)
        .TextChild("AC", answer.AC)
        .TextChild("RC", answer.RC)
        .TextChild("LC", answer.LC)
        .TextChild("PS", answer.PS);
    // YYYY-MM-DD; the client joins year, month and day and takes the date
    // only when that gives eight characters, so day and month keep two digits.
    if (answer.lastDelivery && answer.lastDelivery->size() == 10) {
        // The length test above keeps the substr positions within the string. For 2024-03-07,
        // position 8 gives day 07, position 5 gives month 03 and position 0 gives year 2024, which
        // join to the eight characters 20240307. With any other length DLIV is left out and the
        // rest of the location is still answered.
        const std::string& date = *answer.lastDelivery;
        location.Child("DLIV")
            .TextChild("day", date.substr(8, 2))
            .TextChild("month", date.substr(5, 2))
            .TextChild("year", date.substr(0, 4));
    }
}

void CountLine(WarehouseStore& store, DeviceCredentials& device, const RequestFields& request,
               AnswerElement& root, LastWrite*) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    const auto line = store.NextCountLine(device, request.RequiredInt("StockroomLocation_ID"));
    // Having no line left to count is reported as a refusal: the throw ends in the ServiceError
    // branch of Handle, which sends an answer document with the refusal's code, not a fault.
    if (!line) {
        throw ServiceError::Refusal(refusal::kNoMoreCountLines);
    }
    root.Child("CountLine")
        .TextChild("SRG", line->SRG)
        .TextChild("SLUI", line->SLUI)
        .TextChild("AC", line->AC)
        .TextChild("RC", line->RC)
        .TextChild("LC", line->LC)
        .TextChild("PC", line->PC)
        .TextChild("PCD", line->PCD)
        .TextChild("SC", line->SC)
        .TextChild("SCD", line->SCD)
        .TextChild("GC", line->GC)
        .TextChild("GD", line->GD)
        .TextChild("CNO", line->CNO)
        .TextChild("CAN", line->CAN)
        .TextChild("QUN", line->QUN)
        .TextChild("QUM", line->QUM)
        .TextChild("QNU", line->QNU)
        .TextChild("QTE", line->QTE)
        .TextChild("QTC", line->QTC);
}

void StockCount(WarehouseStore& store, DeviceCredentials& device, const RequestFields& request,
                AnswerElement& root, LastWrite* last) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    StockCountRequest count;
    count.locationId = request.RequiredInt("StockroomLocation_ID");
    // One CountedLine at most is taken from the request. If the wrapper or the line is missing,
    // count.counted stays empty and the store is called all the same. Either way the request is
    // treated as a write, because IsWrite goes by the function name here.
    if (const pugi::xml_node lines = XmlInput::Child(request.element(), "CountedLines")) {
        if (const pugi::xml_node counted = XmlInput::Child(lines, "CountedLine")) {
            const RequestFields line(counted);
            count.counted = CountedLine{line.RequiredAttributeInt("StockroomLocation_ID"),
                                        line.RequiredAttributeInt("StockReservationPerGrade_ID"),
                                        line.RequiredAttributeInt("QtyCounted")};
        }
    }
    store.StockCount(device, count, last);
    AddResultOk(root);
}

void StockCorrection(WarehouseStore& store, DeviceCredentials& device, const RequestFields& request,
                     AnswerElement& root, LastWrite* last) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    CorrectionRequest correction;
    correction.locationId = request.RequiredInt("StockroomLocation_ID");
    correction.stockLineId = request.RequiredInt("StockReservationPerGrade_ID");
    // The scanned items may be an empty list; it is passed to the store as it is, without a check
    // here.
    correction.uniqueItemIds = ScannedItems(request);
    store.StockCorrection(device, correction, last);
    AddResultOk(root);
}

void StockedItems(WarehouseStore& store, DeviceCredentials& device, const RequestFields& request,
                  AnswerElement& root, LastWrite*) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    const StockedItemsAnswer answer =
        store.StockedItems(device, request.RequiredInt("StockroomLocation_ID"));
    root.TextChild("AreaCode", answer.AreaCode)
        .TextChild("RowCode", answer.RowCode)
        .TextChild("LocationCode", answer.LocationCode)
        .TextChild("StockroomLocationUnique_ID", answer.StockroomLocationUnique_ID);
    AnswerElement& lines = root.Child("MoveItemLines");
    for (const MoveItemRecord& item : answer.lines) {
        lines.Child("MoveItemLine")
            .Attribute("SRG", item.SRG)
            .Attribute("PC", item.PC)
            .Attribute("PCD", item.PCD)
            .Attribute("SC", item.SC)
            .Attribute("SCD", item.SCD)
            .Attribute("GC", item.GC)
            .Attribute("GD", item.GD)
            .Attribute("CNO", item.CNO)
            .Attribute("CAN", item.CAN)
            .Attribute("CUO", item.CUO)
            .Attribute("QUN", item.QUN)
            .Attribute("QUM", item.QUM)
            .Attribute("QNU", item.QNU)
            .Attribute("QUC", item.QUC);
    }
}

void MoveStock(WarehouseStore& store, DeviceCredentials& device, const RequestFields& request,
               AnswerElement& root, LastWrite* last) {
    device.mobileDeviceId = request.RequiredInt("MobileDevice_ID");
    MoveRequest move;
    move.sourceLocationId = request.RequiredInt("SourceStockroomLocation_ID");
    move.stockLineId = request.RequiredInt("StockReservationPerGrade_ID");
    // An absent quantity becomes 0, and the list of unique items below may be empty. Both are
    // passed on together, so a request that names neither is left for the store to judge.
    move.quantity = request.OptionalInt("MovedQtyNonUnique").value_or(0);
    move.uniqueItemIds = ScannedItems(request);
    move.targetLocationId = request.RequiredInt("TargetStockroomLocation_ID");
    store.MoveStock(device, move, last);
    AddResultOk(root);
}

// Gives an empty Handler for an unknown name, which Handle tests before calling it. A new function
// needs an entry here and one that wire::FindServiceFunction finds, or it is answered with a
// fault; if it changes the warehouse it must be added to IsWrite as well.
Handler HandlerOf(std::string_view function) {
    if (function == wire::kFunctionSettings)
        return Settings;
    if (function == wire::kFunctionPickList)
        return PickList;
    if (function == wire::kFunctionPickLineAndQuantity)
        return PickLineAndQuantity;
    if (function == wire::kFunctionUniqueStockItem)
        return UniqueStockItem;
    if (function == wire::kFunctionStockroomLocation)
        return StockroomLocation;
    if (function == wire::kFunctionCountLine)
        return CountLine;
    if (function == wire::kFunctionStockCount)
        return StockCount;
    if (function == wire::kFunctionStockCorrection)
        return StockCorrection;
    if (function == wire::kFunctionStockedItems)
        return StockedItems;
    if (function == wire::kFunctionMoveStock)
        return MoveStock;
    return {};
}

// The functions that change the warehouse; a pick request only when it
// confirms a picked line.
bool IsWrite(std::string_view function, const pugi::xml_document& document) {
    if (function == wire::kFunctionPickLineAndQuantity) {
        return static_cast<bool>(XmlInput::Child(document.document_element(), "PickedLine"));
    }
    return function == wire::kFunctionMoveStock || function == wire::kFunctionStockCount ||
           function == wire::kFunctionStockCorrection;
}

// The request as one compact text: the same request reads the same however
// its sender laid it out.
std::string Normalised(const pugi::xml_document& document) {
    // pugixml may deliver the output in several pieces, so write appends and never replaces what
    // is already there.
    struct Collect final : pugi::xml_writer {
        std::string text;
        void write(const void* data, std::size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } collect;
    // Printing starts at the root element, so an XML declaration in front of it does not count,
    // and format_raw adds no indentation or line breaks. Attribute order is kept as sent, so two
    // requests that differ in it do not read the same.
    document.document_element().print(collect, "", pugi::format_raw, pugi::encoding_utf8);
    // The text is a member of a local object, which the language does not move on return by
    // itself; without std::move the whole request would be copied.
    return std::move(collect.text);
}

// Uses the wall clock, whose values can still be compared after the process restarts; a steady
// clock's could not. The same clock stamps the records and sets the cutoff of the repeat window.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The store is held by reference and must outlive this object. namespaceBase is joined to the path
// and the answer root without a separator, so any slash between them must come from the parts
// themselves.
ServiceOperations::ServiceOperations(WarehouseStore& store, std::string namespaceBase,
                                     std::chrono::milliseconds repeatWindow)
    : m_store(store), m_namespaceBase(std::move(namespaceBase)), m_repeatWindow(repeatWindow) {}

void ServiceOperations::MarkDelivered(const ServiceOutcome::Remembered& write) const {
    try {
        m_store.MarkDelivered(write.device, write.serial);
    } catch (const std::exception&) {
        // Left open: a repeat is still applied as a new request while this
        // server runs.
    }
}

void ServiceOperations::MarkUndelivered(const ServiceOutcome::Remembered& write) const {
    try {
        m_store.MarkUndelivered(write.device, write.serial);
    } catch (const std::exception&) {
        // Left as delivered: a repeat is then applied as a new request.
    }
}

ServiceOutcome ServiceOperations::Undone(const ServiceOutcome& attempted,
                                         std::string_view headerText) const {
    // Starts from a fresh outcome, so the serial and the repeat flag of the attempt are dropped.
    // The record behind that serial was not committed either, and must not be marked afterwards.
    ServiceOutcome outcome;
    outcome.device = attempted.device;
    outcome.function = attempted.function;
    // An empty function means that the request never ran or that its header gave no name. The
    // header is read again only then; if it is still unreadable, the lookup below has no name to
    // go by.
    if (outcome.function.empty()) {
        if (const auto header = ReadHeader(headerText)) {
            outcome.device = header->customer + "/" + header->webuser;
            outcome.function = header->function;
        }
    }
    const wire::ServiceFunction* function = wire::FindServiceFunction(outcome.function);
    // Without a known function there is no answer root to wrap the error in, so the failure goes
    // out as a Server fault.
    if (function == nullptr) {
        outcome.kind = ServiceOutcome::Kind::Fault;
        outcome.faultCode = "Server";
        outcome.text = std::string(kUnexpectedFailure);
        outcome.code = "fault";
        return outcome;
    }
    AnswerElement root{std::string(function->answerRoot)};
    root.RawChild(wire::kCodeElement, wire::kErrorCode)
        .RawChild(wire::kMessageElement, kUnexpectedFailure);
    outcome.text = root.Document(m_namespaceBase + std::string(wire::kRequestNamespacePath) +
                                 std::string(function->answerRoot));
    // Only the log sees this wording; the document itself carries wire::kErrorCode, as for other
    // unexpected failures.
    outcome.code = "Error (not committed)";
    return outcome;
}

ServiceOutcome ServiceOperations::Handle(std::string_view headerText,
                                         std::string_view bodyText) const {
    ServiceOutcome outcome;
    const auto header = ReadHeader(headerText);
    if (!header) {
        outcome.kind = ServiceOutcome::Kind::Fault;
        outcome.faultCode = "Client";
        outcome.text = "The service header (String_1) cannot be read.";
        outcome.code = "fault";
        return outcome;
    }
    outcome.device = header->customer + "/" + header->webuser;
    outcome.function = header->function;
    const wire::ServiceFunction* function = wire::FindServiceFunction(header->function);
    const Handler handler = HandlerOf(header->function);
    // Both lookups must succeed: the wire entry supplies the root names for request and answer,
    // the handler does the work. An unknown function is a fault because no answer document can be
    // named for it.
    if (function == nullptr || !handler) {
        outcome.kind = ServiceOutcome::Kind::Fault;
        outcome.faultCode = "Client";
        outcome.text = "Unknown service function.";
        outcome.code = "fault";
        return outcome;
    }
    const std::string namespaceUri = m_namespaceBase + std::string(wire::kRequestNamespacePath) +
                                     std::string(function->answerRoot);
    // Builds the refusal in a new root, so whatever a handler had filled in before it threw is not
    // sent. It sets the log code too, so a caller wanting another one must assign it afterwards.
    auto refuse = [&](std::string_view code, std::string_view message) {
        AnswerElement root{std::string(function->answerRoot)};
        // The client shows the message as its parser decodes it, without the
        // second decoding of the records' texts, so it is escaped once.
        root.RawChild(wire::kCodeElement, code).RawChild(wire::kMessageElement, message);
        outcome.text = root.Document(namespaceUri);
        outcome.code = std::string(code);
    };
    // Handlers write mobileDeviceId into this object. The credentials kept for later marking are
    // therefore built anew from the header, with that field empty, as it still is here when
    // RepeatedAnswer is asked.
    DeviceCredentials device{header->customer, header->webuser, std::nullopt};
    // Has a value only once the body has been accepted and IsWrite has said yes, so the code below
    // also uses it as the sign of a write. It is declared outside the try block because the
    // refusal branch reads it; a body that cannot be read leaves it empty, and that refusal is not
    // remembered.
    std::optional<std::string> normalised;
    // What a write keeps of itself, its record's serial once saved.
    std::optional<LastWrite> last;
    // The order of the catch branches matters: StoreWouldWait, ServiceError and CommitUnknown come
    // before the general one, which would otherwise claim that nothing was changed, even after a
    // commit of unknown outcome.
    try {
        pugi::xml_document document;
        // The root name must be the one the header's function expects, so a body meant for another
        // function never reaches the handler. The refusal is thrown inside the try block and goes
        // out as an answer document.
        if (!XmlInput::Parse(bodyText, document, pugi::encoding_utf8).accepted() ||
            XmlInput::LocalName(document.document_element()) != function->requestRoot) {
            throw ServiceError::Refusal(refusal::kRequestUnreadable);
        }
        if (IsWrite(header->function, document)) {
            normalised = Normalised(document);
            const std::int64_t now = NowMs();
            // Asked before the handler runs, so a recognised repeat does not touch the stock. The
            // last argument is the oldest time accepted: with the default window of 300 seconds
            // and now at 1,000,000 ms, it is 700,000 ms.
            if (auto answer = m_store.RepeatedAnswer(device, header->function, *normalised,
                                                     now - m_repeatWindow.count())) {
                outcome.text = std::move(answer->first);
                // The repeat carries the serial of the original record, so this second sending can
                // be marked delivered or undelivered in its turn.
                outcome.remembered = ServiceOutcome::Remembered{
                    DeviceCredentials{header->customer, header->webuser, std::nullopt},
                    answer->second};
                outcome.repeat = true;
                outcome.code = "repeat";
                return outcome;
            }
        }
        // The answer a write keeps with its record is built as the one sent.
        auto answerText = [&](const auto& fill) {
            AnswerElement root{std::string(function->answerRoot)};
            fill(root);
            return root.Document(namespaceUri);
        };
        // The record must be complete before the handler runs, because the store is given it in
        // the same call that makes the change.
        if (normalised) {
            last.emplace();
            last->function = header->function;
            last->request = *normalised;
            last->atMs = NowMs();
            if (header->function == wire::kFunctionPickLineAndQuantity) {
                // The answer to a pick depends on what the store finds, so a callback builds it
                // then; the other writes always answer OK and their text is ready beforehand. The
                // callback refers to locals of this try block and must not be called after it,
                // although last itself lives longer.
                last->pickAnswer = [&](const PickLineAnswer& answer) {
                    return answerText(
                        [&](AnswerElement& root) { AddPickLineAnswer(root, answer); });
                };
            } else {
                last->answer = answerText(AddResultOk);
            }
        }
        AnswerElement root{std::string(function->answerRoot)};
        handler(m_store, device, RequestFields(document.document_element()), root,
                last ? &*last : nullptr);
        outcome.text = root.Document(namespaceUri);
        // The store fills in the serial when it has saved the record. Without one there is nothing
        // to mark later, and remembered stays empty.
        if (last && last->serial) {
            outcome.remembered = ServiceOutcome::Remembered{
                DeviceCredentials{header->customer, header->webuser, std::nullopt}, *last->serial};
        }
    } catch (const StoreWouldWait&) {
        // Nothing was changed; the caller runs the request where it may wait.
        throw;
    } catch (const ServiceError& error) {
        refuse(error.code(), error.what());
        // A refusal changed nothing; it is kept as the device's last write
        // all the same, so a request after it is judged against it.
        if (normalised) {
            // Failing to remember the refusal must not replace it: the text is already in outcome
            // and is sent without a serial. Only StoreWouldWait goes on to the caller.
            try {
                DeviceCredentials owner{header->customer, header->webuser, std::nullopt};
                if (const auto serial = m_store.RememberAnswer(owner, header->function, *normalised,
                                                               outcome.text, NowMs())) {
                    outcome.remembered = ServiceOutcome::Remembered{std::move(owner), *serial};
                }
            } catch (const StoreWouldWait&) {
                // Kept where the store may wait: the request runs again there.
                throw;
            } catch (const std::exception&) {
                // Unknown device or the like: nothing to remember.
            }
        }
    } catch (const CommitUnknown&) {
        // The write may have been made; the remembered answer (if it was)
        // goes to the device's repeat.
        outcome.unanswered = true;
        // No answer text has been set at this point, so the caller has to look at unanswered
        // before it uses the outcome. The serial is still passed on if the record got one.
        outcome.code = "unanswered (commit outcome unknown)";
        if (last && last->serial) {
            outcome.remembered = ServiceOutcome::Remembered{
                DeviceCredentials{header->customer, header->webuser, std::nullopt}, *last->serial};
        }
    } catch (const std::exception& error) {
        refuse(wire::kErrorCode, kUnexpectedFailure);
        // Replaces the code that refuse has just set, so it must come after that call. The
        // exception's own text goes into the log code only; the client gets the general message.
        outcome.code = std::string("Error (") + error.what() + ")";
        // Nothing was changed: a second try is applied as a new request.
    }
    return outcome;
}

} // namespace harvo::server
