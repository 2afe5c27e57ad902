// Every request body compared whole against the bytes the service has always
// received, built from the document values of one operator step each.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "messages/count_line_web_service.h"
#include "messages/move_stock_web_service.h"
#include "messages/pick_line_and_quantity_web_service.h"
#include "messages/pick_list_web_service.h"
#include "messages/settings_web_service.h"
#include "messages/stock_correction_web_service.h"
#include "messages/stock_count_web_service.h"
#include "messages/stocked_items_web_service.h"
#include "messages/stockroom_location_web_service.h"
#include "messages/unique_stock_item_web_service.h"
#include "shell/document/harvo_doc.h"

namespace harvo {
namespace {

// The cases hand this base to the builders, while Root spells the same address out in its own
// literal. Changing one without the other makes the whole-body comparisons fail.
constexpr std::string_view kBase = "http://harvo.org";
// Stands in front of each expected body with no line break after it. Its length is also the offset
// at which the second test expects the root element.
const std::string kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Gives the opening tag, whose namespace ends in the element's own name: HarvoCountLineRequest
// yields a namespace ending in /Harvo/HarvoCountLineRequest. The two blanks before xmlns belong to
// the compared bytes, so reducing them to one would break the cases.
std::string Root(std::string_view name) {
    return "<" + std::string(name) +
           R"(  xmlns="http://harvo.org/webservice/generated/xmlbindings/Harvo/)" +
           std::string(name) + R"(">)";
}

using Builder = std::function<std::string(const CHarvoDoc&)>;

// One row of the table: setup fills an empty document, build turns it into a request, and the
// result must equal the declaration followed by expected.
struct BodyCase {
    std::string name;
    std::function<void(CHarvoDoc&)> setup;
    Builder build;
    std::string expected;
};

// Replaces whatever list the document had. The second value of a line is the UID plus 100, so 9001
// is stored with 9101. The expected bodies contain 9001 and 9002, so a builder that wrote the
// second value would be caught.
void AcceptItems(CHarvoDoc& doc, std::initializer_list<std::int64_t> uids) {
    doc.acceptedUniqueItems = std::make_unique<UniqueItemList>();
    for (const std::int64_t uid : uids) {
        doc.acceptedUniqueItems->UniqueItemLines.push_back({uid, uid + 100});
    }
}

void SetCurrentLine(CHarvoDoc& doc, std::int64_t ps, std::int64_t slid, int picked) {
    doc.pickLineAnswer = std::make_unique<PickLineAnswer>();
    doc.pickLineAnswer->PickLine = std::make_unique<PickLine>();
    doc.pickLineAnswer->PickLine->PS = ps;
    doc.pickLineAnswer->PickLine->SLID = slid;
    doc.pickLineAnswer->PickLine->QtyPicked = picked;
}

// These wrappers bind the base address and give the builders one common signature, so that a table
// row can hold any of them. kBase is a namespace constant and needs no capture.
const Builder settings = [](const CHarvoDoc& d) { return BuildSettingsRequest(d, kBase); };
const Builder pickList = [](const CHarvoDoc& d) { return BuildPickListRequest(d, kBase); };
const Builder pickLine = [](const CHarvoDoc& d) {
    return BuildPickLineAndQuantityRequest(d, kBase);
};
const Builder location = [](const CHarvoDoc& d) { return BuildStockroomLocationRequest(d, kBase); };
const Builder countLine = [](const CHarvoDoc& d) { return BuildCountLineRequest(d, kBase); };
const Builder stockCount = [](const CHarvoDoc& d) { return BuildStockCountRequest(d, kBase); };
const Builder correction = [](const CHarvoDoc& d) { return BuildStockCorrectionRequest(d, kBase); };
const Builder stocked = [](const CHarvoDoc& d) { return BuildStockedItemsRequest(d, kBase); };
const Builder move = [](const CHarvoDoc& d) { return BuildMoveStockRequest(d, kBase); };

// The scanned code is an argument of the builder and not a document value, so a row has to fix it
// when the table is made.
Builder UniqueItem(std::string code) {
    // Captured by copy, because the parameter is gone by the time the test calls the returned
    // function.
    return [code](const CHarvoDoc& d) { return BuildUniqueStockItemRequest(d, code, kBase); };
}

// Rows do not depend on one another, since each gets a document of its own. The messages differ in
// whether a line break, a blank or nothing stands between elements, and the expected texts pin
// that down.
std::vector<BodyCase> Cases() {
    // Shared by the rows that set mobileDeviceId to 5087, so the number here and in their setup
    // must agree. The last row writes its own element.
    const std::string device = R"(<MobileDevice_ID xmlns="">5087</MobileDevice_ID>)";
    return {
        {"settings with plant P1 and device D7",
         [](CHarvoDoc& d) {
             d.plantCode = "P1";
             d.pdaCode = "D7";
         },
         settings,
         Root("HarvoSettingsRequest") + R"(<PlantCode xmlns="">P1</PlantCode>)" +
             R"(<PDACode xmlns="">D7</PDACode>)" + "\n</HarvoSettingsRequest>"},
        {"settings during a connection test, escaped",
         [](CHarvoDoc& d) {
             // The saved codes stay filled, so a builder that ignored the flag would send P1 and
             // D7 and be caught.
             d.plantCode = "P1";
             d.pdaCode = "D7";
             // Both edited codes contain characters that XML reserves. The angle brackets around
             // the 2 and the ampersand before the 8 must arrive as entities, or they would be read
             // as markup.
             d.editPlantCode = "P<2>";
             d.editPdaCode = "D&8";
             d.useEditedSettings = true;
         },
         settings,
         Root("HarvoSettingsRequest") + R"(<PlantCode xmlns="">P&lt;2&gt;</PlantCode>)" +
             R"(<PDACode xmlns="">D&amp;8</PDACode>)" + "\n</HarvoSettingsRequest>"},
        {"pick list without area, nothing chosen", [](CHarvoDoc& d) { d.mobileDeviceId = 5087; },
         pickList,
         Root("HarvoPickListRequest") + device + R"(<Stockroom_ID xmlns="">-1</Stockroom_ID>)" +
             "\n</HarvoPickListRequest>"},
        {"pick list in area A1",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.selectedStockroomId = 3;
             // An area adds its element and a line break before it. In the row above, which has no
             // area, both are absent.
             d.selectedAreaCode = "A1";
         },
         pickList,
         Root("HarvoPickListRequest") + device + R"(<Stockroom_ID xmlns="">3</Stockroom_ID>)" +
             "\n" + R"(<AreaCode xmlns="">A1</AreaCode>)" + "\n</HarvoPickListRequest>"},
        {"first pick line before any pick list", [](CHarvoDoc& d) { d.mobileDeviceId = 5087; },
         pickLine,
         Root("HarvoPickLineAndQuantityRequest") + device + "</HarvoPickLineAndQuantityRequest>"},
        {"first pick line of a known list",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.pickList = std::make_unique<PickList>();
             d.pickList->PLID = 900;
             // A current line is present, but confirmPickLine is not set, so the body must not
             // report these 5 as picked.
             SetCurrentLine(d, 24, 25563, 5);
         },
         pickLine,
         Root("HarvoPickLineAndQuantityRequest") + device +
             R"(<PickList_ID xmlns="">900</PickList_ID>)" + "\n" +
             "</HarvoPickLineAndQuantityRequest>"},
        {"confirming PS 24 at location 25563 with 5 picked",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.pickList = std::make_unique<PickList>();
             d.pickList->PLID = 900;
             // Three different numbers expose swapped attributes: 24 has to land in
             // PickingSequence_ID, 25563 in StockroomLocation_ID and 5 in QtyPicked.
             SetCurrentLine(d, 24, 25563, 5);
             d.confirmPickLine = true;
         },
         pickLine,
         Root("HarvoPickLineAndQuantityRequest") + device +
             R"(<PickList_ID xmlns="">900</PickList_ID>)" + "\n" +
             R"(<PickedLine xmlns=""  PickingSequence_ID="24" StockroomLocation_ID="25563" QtyPicked="5"/>)" +
             "</HarvoPickLineAndQuantityRequest>"},
        {"confirming after the switch cleared the line sends no line",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.pickList = std::make_unique<PickList>();
             d.pickList->PLID = 900;
             // The answer exists but has no PickLine in it, so the builder has to test the inner
             // pointer as well as the outer one before it reads a line.
             d.pickLineAnswer = std::make_unique<PickLineAnswer>();
             d.confirmPickLine = true;
         },
         pickLine,
         Root("HarvoPickLineAndQuantityRequest") + device +
             R"(<PickList_ID xmlns="">900</PickList_ID>)" + "\n" +
             "</HarvoPickLineAndQuantityRequest>"},
        {"unique item 4711 at location 25563 for reservation 77",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             d.stockReservationPerGradeId = 77;
             // The next row leaves this field alone and gets 1, so the 0 sent here has to come
             // from the document.
             d.checkItemLocation = 0;
         },
         UniqueItem("4711"),
         Root("HarvoUniqueStockItemRequest") + device +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" +
             R"(<StockReservationPerGrade_ID xmlns="">77</StockReservationPerGrade_ID>)" +
             R"(<UniqueItemIDCode xmlns="">4711</UniqueItemIDCode>)" +
             R"(<CheckItemLocation xmlns="">0</CheckItemLocation>)" +
             "</HarvoUniqueStockItemRequest>"},
        {"unique item code with markup characters, nothing chosen yet",
         [](CHarvoDoc& d) { d.mobileDeviceId = 5087; }, UniqueItem("A&B<1>"),
         Root("HarvoUniqueStockItemRequest") + device +
             R"(<StockroomLocation_ID xmlns="">-1</StockroomLocation_ID>)" +
             R"(<StockReservationPerGrade_ID xmlns="">-1</StockReservationPerGrade_ID>)" +
             R"(<UniqueItemIDCode xmlns="">A&amp;B&lt;1&gt;</UniqueItemIDCode>)" +
             R"(<CheckItemLocation xmlns="">1</CheckItemLocation>)" +
             "</HarvoUniqueStockItemRequest>"},
        {"source location L-01-02 without area and reservation",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.selectedStockroomId = 3;
             d.sourceLocationCode = "L-01-02";
             // A target code is present but scanTargetLocation is not set, so L-01-02 must be
             // sent. No reservation is set either, and this message then leaves its element out,
             // where the unique item request sends -1.
             d.targetLocationCode = "L-09-09";
         },
         location,
         Root("HarvoStockroomLocationRequest") + device + "\n" +
             R"(<Stockroom_ID xmlns="">3</Stockroom_ID>)" + "\n" +
             R"(<StockroomLocationUnique_ID xmlns="">L-01-02</StockroomLocationUnique_ID>)" +
             "\n</HarvoStockroomLocationRequest>"},
        {"target location in area A1 for reservation 77",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.selectedStockroomId = 3;
             d.selectedAreaCode = "A1";
             d.sourceLocationCode = "L-01-02";
             d.targetLocationCode = "L-09-09";
             d.scanTargetLocation = true;
             d.stockReservationPerGradeId = 77;
         },
         location,
         Root("HarvoStockroomLocationRequest") + device + "\n" +
             R"(<Stockroom_ID xmlns="">3</Stockroom_ID>)" + "\n" +
             R"(<AreaCode xmlns="">A1</AreaCode>)" + "\n" +
             R"(<StockroomLocationUnique_ID xmlns="">L-09-09</StockroomLocationUnique_ID>)" + "\n" +
             R"(<StockReservationPerGrade_ID xmlns="">77</StockReservationPerGrade_ID>)" +
             "\n</HarvoStockroomLocationRequest>"},
        {"count line at location 25563",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
         },
         countLine,
         Root("HarvoCountLineRequest") + device + "\n" +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" +
             "\n</HarvoCountLineRequest>"},
        {"stock count of 12 for SRG 77 at location 25563",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             d.countLine = std::make_unique<CountLine>();
             d.countLine->SRG = 77;
             d.stockReservationPerGradeId = -1; // the count line's own SRG is sent
             d.enteredQuantity = 12;
         },
         stockCount,
         Root("HarvoStockCountRequest") + device + "\n" +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" + "\n" +
             R"(<CountedLines xmlns=""> <CountedLine xmlns=""  StockroomLocation_ID="25563")" +
             R"( StockReservationPerGrade_ID="77" QtyCounted="12"/></CountedLines> )" +
             "</HarvoStockCountRequest>"},
        {"stock count of 0 is sent",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             d.countLine = std::make_unique<CountLine>();
             d.countLine->SRG = 77;
             // Zero is a valid count and must not be taken for "nothing entered". In the next row
             // the quantity is left alone, and no CountedLines element is sent.
             d.enteredQuantity = 0;
         },
         stockCount,
         Root("HarvoStockCountRequest") + device + "\n" +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" + "\n" +
             R"(<CountedLines xmlns=""> <CountedLine xmlns=""  StockroomLocation_ID="25563")" +
             R"( StockReservationPerGrade_ID="77" QtyCounted="0"/></CountedLines> )" +
             "</HarvoStockCountRequest>"},
        {"stock count without an entered quantity",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             d.countLine = std::make_unique<CountLine>();
         },
         stockCount,
         Root("HarvoStockCountRequest") + device + "\n" +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" +
             "\n</HarvoStockCountRequest>"},
        {"stock count without a count line",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             // A counted line needs both parts. The row above has a count line without a quantity,
             // this one a quantity without a count line, and neither sends CountedLines.
             d.enteredQuantity = 12;
         },
         stockCount,
         Root("HarvoStockCountRequest") + device + "\n" +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" +
             "\n</HarvoStockCountRequest>"},
        {"stock correction of the two items 9001 and 9002",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             d.stockReservationPerGradeId = 77;
             // Each accepted item gets a ScannedUniqueItems element of its own, in list order; the
             // UIDs are not gathered under one element.
             AcceptItems(d, {9001, 9002});
         },
         correction,
         Root("HarvoStockCorrectionRequest") + device +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" +
             R"(<StockReservationPerGrade_ID xmlns="">77</StockReservationPerGrade_ID>)" +
             R"(<ScannedUniqueItems xmlns=""><UID xmlns="">9001</UID></ScannedUniqueItems>)" +
             R"(<ScannedUniqueItems xmlns=""><UID xmlns="">9002</UID></ScannedUniqueItems>)" +
             "</HarvoStockCorrectionRequest>"},
        {"stock correction without accepted items",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             // The list of accepted items is not created here, so the builder must cope with its
             // absence and end the body after the reservation.
             d.stockReservationPerGradeId = 77;
         },
         correction,
         Root("HarvoStockCorrectionRequest") + device +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" +
             R"(<StockReservationPerGrade_ID xmlns="">77</StockReservationPerGrade_ID>)" +
             "</HarvoStockCorrectionRequest>"},
        {"stocked items at location 25563",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
         },
         stocked,
         Root("HarvoStockedItemsRequest") + device + "\n" +
             R"(<StockroomLocation_ID xmlns="">25563</StockroomLocation_ID>)" +
             "\n</HarvoStockedItemsRequest>"},
        {"non-unique move of 5 from 25563 to 25570",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             d.targetLocationId = 25570;
             d.stockReservationPerGradeId = 77;
             d.enteredQuantity = 5;
         },
         move,
         Root("HarvoMoveStockRequest") + device +
             R"(<SourceStockroomLocation_ID xmlns="">25563</SourceStockroomLocation_ID>)" +
             R"(<StockReservationPerGrade_ID xmlns="">77</StockReservationPerGrade_ID>)" +
             R"(<MovedQtyNonUnique xmlns="">5</MovedQtyNonUnique>)" +
             R"(<TargetStockroomLocation_ID xmlns="">25570</TargetStockroomLocation_ID>)" +
             "</HarvoMoveStockRequest>"},
        {"unique move of two items, target last",
         [](CHarvoDoc& d) {
             d.mobileDeviceId = 5087;
             d.currentLocationId = 25563;
             d.targetLocationId = 25570;
             d.stockReservationPerGradeId = 77;
             // No quantity is set, yet MovedQtyNonUnique is still sent, as 0. The items stand
             // between it and the target, so the target element has to be written after them.
             AcceptItems(d, {9001, 9002});
         },
         move,
         Root("HarvoMoveStockRequest") + device +
             R"(<SourceStockroomLocation_ID xmlns="">25563</SourceStockroomLocation_ID>)" +
             R"(<StockReservationPerGrade_ID xmlns="">77</StockReservationPerGrade_ID>)" +
             R"(<MovedQtyNonUnique xmlns="">0</MovedQtyNonUnique>)" +
             R"(<ScannedUniqueItems xmlns=""><UID xmlns="">9001</UID></ScannedUniqueItems>)" +
             R"(<ScannedUniqueItems xmlns=""><UID xmlns="">9002</UID></ScannedUniqueItems>)" +
             R"(<TargetStockroomLocation_ID xmlns="">25570</TargetStockroomLocation_ID>)" +
             "</HarvoMoveStockRequest>"},
        {"identifiers beyond 2^53 keep every digit",
         [](CHarvoDoc& d) {
             // This is 2^53 + 1, the first positive whole number a double cannot hold; a detour
             // through double would give 9007199254740992. The location below checks the same with
             // a minus sign.
             d.mobileDeviceId = 9007199254740993;
             d.currentLocationId = -9007199254740993;
         },
         countLine,
         Root("HarvoCountLineRequest") +
             R"(<MobileDevice_ID xmlns="">9007199254740993</MobileDevice_ID>)" + "\n" +
             R"(<StockroomLocation_ID xmlns="">-9007199254740993</StockroomLocation_ID>)" +
             "\n</HarvoCountLineRequest>"},
    };
}

// Compares complete strings, so blanks, line breaks and the order of elements count as much as the
// values. EXPECT_EQ lets the loop go on after a mismatch, and the trace names the row.
TEST(RequestBodies, AreProducedByteForByte) {
    for (const BodyCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Made anew for each row; a shared document would carry a flag such as confirmPickLine or
        // scanTargetLocation into the next one.
        CHarvoDoc doc;
        c.setup(doc);
        EXPECT_EQ(c.build(doc), kDeclaration + c.expected);
    }
}

// The first test cannot tell a configured base from one fixed in a builder, because its expected
// text holds the same address. Here another base goes in, without a slash at its end, and the
// builder has to add the slash before webservice.
TEST(RequestBodies, UseTheConfiguredNamespaceBase) {
    const CHarvoDoc doc;
    const std::string body = BuildCountLineRequest(doc, "https://service.example.net");
    // find returns the position of the first match, so equality with the declaration's length
    // proves that the tag is there and follows directly. A missing tag gives npos and fails as
    // well.
    EXPECT_EQ(body.find(R"(<HarvoCountLineRequest  xmlns="https://service.example.net/)"
                        R"(webservice/generated/xmlbindings/Harvo/HarvoCountLineRequest">)"),
              kDeclaration.size());
}

} // namespace
} // namespace harvo
