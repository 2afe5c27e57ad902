// The answer readers: an answer document in, record and document fields out.

#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "messages/count_line_web_service.h"
#include "messages/incomplete_answer.h"
#include "messages/pick_line_and_quantity_web_service.h"
#include "messages/pick_list_web_service.h"
#include "messages/settings_web_service.h"
#include "messages/stock_count_web_service.h"
#include "messages/stocked_items_web_service.h"
#include "messages/stockroom_location_web_service.h"
#include "messages/unique_stock_item_web_service.h"
#include "shell/document/harvo_doc.h"
#include "storage/activity_log.h"
#include "storage/file_helpers.h"
#include "support/temp_device_folder.h"
#include "transport/answer_document.h"

namespace harvo {
namespace {

// A reader is handed the root of the checked answer document. The cases below
// are written as the payload the response log shows (the returnValue wrapper
// around the answer root): the answer document the service sent for it has
// the wrapper taken off and each "&" written once more as "&amp;". A text
// that is no readable document with the message's root reaches a reader as the
// empty cursor.
XmlCursor Checked(std::string_view payload, std::string_view root) {
    // Takes the wrapper off when both its tags are there; any other payload goes on unchanged, so
    // a case may also hand in a bare text.
    constexpr std::string_view start = "<returnValue>";
    constexpr std::string_view end = "</returnValue>";
    if (payload.starts_with(start) && payload.ends_with(end)) {
        payload = payload.substr(start.size(), payload.size() - start.size() - end.size());
    }
    // Only "&" is rewritten, so the angle brackets remain markup. An AREA written as A&amp;amp;1
    // in a case is sent as A&amp;amp;amp;1.
    std::string sent;
    for (const char c : payload) {
        sent += c == '&' ? std::string("&amp;") : std::string(1, c);
    }
    return AnswerDocument::Check(std::move(sent), root).root();
}

// Takes the root's name from the message's own definition, so the document is checked against the
// same name that the message itself declares.
template <class Message>
std::string_view RootOf() {
    return Message::kDefinition.function->answerRoot;
}

// The type of the second argument picks the overload: the text comes in here, the cursor made from
// it goes on to the reader under test, and the function does not call itself. The overloads below
// work the same way, each with its own message's root.
void ReadSettingsAnswer(CHarvoDoc& doc, std::string_view payload) {
    ReadSettingsAnswer(doc, Checked(payload, RootOf<SettingsWebService>()));
}
void ReadPickListAnswer(CHarvoDoc& doc, std::string_view payload) {
    ReadPickListAnswer(doc, Checked(payload, RootOf<PickListWebService>()));
}
void ReadPickLineAndQuantityAnswer(CHarvoDoc& doc, std::string_view payload) {
    ReadPickLineAndQuantityAnswer(doc, Checked(payload, RootOf<PickLineAndQuantityWebService>()));
}
void ReadStockroomLocationAnswer(CHarvoDoc& doc, std::string_view payload) {
    ReadStockroomLocationAnswer(doc, Checked(payload, RootOf<StockroomLocationWebService>()));
}
void ReadCountLineAnswer(CHarvoDoc& doc, std::string_view payload) {
    ReadCountLineAnswer(doc, Checked(payload, RootOf<CountLineWebService>()));
}
void ReadStockedItemsAnswer(CHarvoDoc& doc, std::string_view payload) {
    ReadStockedItemsAnswer(doc, Checked(payload, RootOf<StockedItemsWebService>()));
}
void ReadUniqueStockItemAnswer(CHarvoDoc& doc, std::string_view payload) {
    ReadUniqueStockItemAnswer(doc, Checked(payload, RootOf<UniqueStockItemWebService>()));
}

// Builds the wrapped form that Checked takes apart again: root "R" and inner "x" give
// <returnValue><R>x</R></returnValue>. The inner text is put in as it is, so a case can leave out
// or spoil any element.
std::string Answer(std::string_view root, std::string_view inner) {
    std::string text = "<returnValue><";
    text.append(root).append(">").append(inner).append("</").append(root);
    text.append("></returnValue>");
    return text;
}

std::string SettingsAnswer(std::string_view inner) {
    return Answer("HarvoSettingsResponse", inner);
}

// One whole answer with its fields compared one by one. The text is escaped more than once on
// purpose, so a reader that drops a decoding step shows up as a leftover "&amp;" in AREA, PN or
// ARCD.
TEST(SettingsAnswer, FillsSettingsPlantAndListsAndSetsTheDeviceId) {
    CHarvoDoc doc;
    ReadSettingsAnswer(doc, SettingsAnswer(R"(
        <Settings USLA="1" SRID="3" AREA="A&amp;amp;1" MDID="5087"/>
        <Plant PID="12" PN="Plant &amp;amp; Co" S="Dock 4" C="Gent" ZIP="9000" ST="OVL"/>
        <Stockrooms>
            <Stockroom SRIDS="3" SRC="R3" PDD="Main" PLPA="1"/>
            <!-- a comment is no stockroom -->
            <Other SRIDS="4" SRC="R4" PDD="Cold" PLPA="0"/>
        </Stockrooms>
        <StockRoomAreas><A SRIDS="3" SRC="R3" ARCD="A&amp;lt;1"/></StockRoomAreas>)"));

    ASSERT_TRUE(doc.settings);
    const Settings& s = *doc.settings;
    EXPECT_EQ(s.USLA, 1);
    EXPECT_EQ(s.SRID, 3);
    EXPECT_EQ(s.AREA, "A&1"); // decoded a second time after the parser
    EXPECT_EQ(s.MDID, 5087);
    // The device id is kept twice, in the record and in the document itself, and both must follow
    // the answer.
    EXPECT_EQ(doc.mobileDeviceId, 5087);
    ASSERT_TRUE(s.Plant);
    EXPECT_EQ(s.Plant->PID, 12);
    EXPECT_EQ(s.Plant->PN, "Plant & Co");
    EXPECT_EQ(s.Plant->S, "Dock 4");
    EXPECT_EQ(s.Plant->C, "Gent");
    EXPECT_EQ(s.Plant->ZIP, "9000");
    EXPECT_EQ(s.Plant->ST, "OVL");
    // One entry per child element, whatever its name; white space and the
    // comment between them make none.
    ASSERT_EQ(s.Stockrooms.size(), 2u);
    EXPECT_EQ(s.Stockrooms[0].SRIDS, 3);
    EXPECT_EQ(s.Stockrooms[0].SRC, "R3");
    EXPECT_EQ(s.Stockrooms[0].PDD, "Main");
    EXPECT_EQ(s.Stockrooms[0].PLPA, 1);
    EXPECT_EQ(s.Stockrooms[1].SRIDS, 4);
    EXPECT_EQ(s.Stockrooms[1].PLPA, 0);
    ASSERT_EQ(s.StockRoomAreas.size(), 1u);
    EXPECT_EQ(s.StockRoomAreas[0].SRIDS, 3);
    EXPECT_EQ(s.StockRoomAreas[0].SRC, "R3");
    EXPECT_EQ(s.StockRoomAreas[0].ARCD, "A<1");
}

// A whole settings answer; `settings` replaces the Settings element and
// `stockrooms` the children of Stockrooms.
std::string WholeSettings(std::string_view settings = R"(<Settings USLA="1" MDID="5087"/>)",
                          std::string_view stockrooms = R"(<S SRIDS="1" PDD="Main"/>)") {
    // The Plant and the empty StockRoomAreas are always added, because an answer without either of
    // them is refused and the tests using this helper are about other fields. An empty area list
    // is accepted.
    std::string inner(settings);
    inner += R"(<Plant PID="12" PN="Plant"/><Stockrooms>)";
    inner.append(stockrooms);
    inner += "</Stockrooms><StockRoomAreas/>";
    return SettingsAnswer(inner);
}

// USLA is read leniently: hexadecimal after 0x, octal after a leading 0, and 0 for a text that is
// no number. MDID, in contrast, makes the reader refuse the answer when it is not a number.
TEST(SettingsAnswer, ReadsNumbersInTheirPrefixNotationAndKeepsUslaToSixteenBits) {
    struct Case {
        std::string usla;
        std::int16_t expected;
    };
    // The value is cut to its low 16 bits and then taken as signed: 70000 - 65536 = 4464, and
    // 65535 has all 16 bits set, which is -1. "010" is octal and gives 8.
    const Case cases[] = {
        {"70000", 4464}, {"0x10", 16}, {"0X1f", 31}, {"010", 8},
        {"x", 0},        {"-1", -1},   {" 7", 7},    {"65535", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usla);
        CHarvoDoc doc;
        ReadSettingsAnswer(doc, WholeSettings(R"(<Settings MDID="1" USLA=")" + c.usla + R"("/>)"));
        ASSERT_TRUE(doc.settings);
        EXPECT_EQ(doc.settings->USLA, c.expected);
    }
    CHarvoDoc doc;
    // A stockroom's PLPA follows the same prefix rule, so 0x10 is 16. The "x" in the Settings
    // element's own PLPA must not get the answer refused.
    ReadSettingsAnswer(doc, WholeSettings(R"(<Settings MDID="1" PLPA="x"/>)",
                                          R"(<S SRIDS="1" PDD="Main" PLPA="0x10"/>)"));
    ASSERT_EQ(doc.settings->Stockrooms.size(), 1u);
    EXPECT_EQ(doc.settings->Stockrooms[0].PLPA, 16);
    // No default stockroom: SRID left out reads as none.
    EXPECT_EQ(doc.settings->SRID, -1);
}

// The readers fill an existing record in place, so a pointer to it stays good across answers and
// shows the new values. Code that replaced the object instead would leave such pointers dangling.
TEST(SettingsAnswer, SecondAnswerRefillsTheSameRecordAndReplacesTheLists) {
    CHarvoDoc doc;
    ReadSettingsAnswer(doc, SettingsAnswer(R"(<Settings MDID="5087"/><Plant PID="1" PN="Old"/>
        <Stockrooms><S SRIDS="1" PDD="a"/><S SRIDS="2" PDD="b"/><S SRIDS="3" PDD="c"/>
        <S SRIDS="4" PDD="d"/><S SRIDS="5" PDD="e"/></Stockrooms>
        <StockRoomAreas><A SRIDS="1" ARCD="A1"/></StockRoomAreas>)"));
    // Both addresses are taken before the second answer, to be compared after it: the Plant inside
    // the record has to stay in place as well.
    const Settings* first = doc.settings.get();
    const Plant* firstPlant = doc.settings->Plant.get();

    ReadSettingsAnswer(doc, SettingsAnswer(R"(<Settings USLA="1" MDID="5088"/>
        <Plant PID="1" PN="New"/><Stockrooms><S SRIDS="9" PDD="x"/><S SRIDS="8" PDD="y"/></Stockrooms>
        <StockRoomAreas/>)"));

    EXPECT_EQ(doc.settings.get(), first);
    EXPECT_EQ(doc.settings->Plant.get(), firstPlant);
    EXPECT_EQ(doc.settings->Plant->PN, "New");
    // Five stockrooms are followed by two, so a reader that appended or merely overwrote the front
    // of the list would be caught by the size.
    ASSERT_EQ(doc.settings->Stockrooms.size(), 2u);
    EXPECT_EQ(doc.settings->Stockrooms[0].SRIDS, 9);
    EXPECT_EQ(doc.settings->Stockrooms[1].SRIDS, 8);
    EXPECT_TRUE(doc.settings->StockRoomAreas.empty());
    EXPECT_EQ(doc.mobileDeviceId, 5088);
}

// The second answer uses the same record with other numbers, to show that values from the first
// one do not linger.
TEST(PickListAnswer, FillsEveryCountAndRefillsTheSameRecord) {
    CHarvoDoc doc;
    ReadPickListAnswer(doc, Answer("HarvoPickListResponse",
                                   R"(<PickList PLID="900" PLNR="31" QLM="10" QPM="25" QL="3" )"
                                   R"(QP="4" QPL="4294967302" SC="A&amp;amp;B"/>)"));
    ASSERT_TRUE(doc.pickList);
    const PickList* first = doc.pickList.get();
    EXPECT_EQ(doc.pickList->PLID, 900);
    EXPECT_EQ(doc.pickList->PLNR, 31);
    EXPECT_EQ(doc.pickList->QLM, 10);
    EXPECT_EQ(doc.pickList->QPM, 25);
    EXPECT_EQ(doc.pickList->QL, 3);
    EXPECT_EQ(doc.pickList->QP, 4);
    // The value sent is 4294967302, which is 4294967296 (2 to the power of 32) plus 6, so 6
    // remains of it.
    EXPECT_EQ(doc.pickList->QPL, 6); // read by no screen: its low 32 bits, as always
    EXPECT_EQ(doc.pickList->SC, "A&B");

    // PLID has blanks on both sides and still reads as 901. QPL and SC are left out, which these
    // two fields allow.
    ReadPickListAnswer(doc, Answer("HarvoPickListResponse",
                                   R"(<PickList PLID=" 901 " PLNR="32" QLM="0" QPM="0" QL="0" )"
                                   R"(QP="0"/>)"));
    EXPECT_EQ(doc.pickList.get(), first);
    EXPECT_EQ(doc.pickList->PLID, 901);
    EXPECT_EQ(doc.pickList->QLM, 0);
    // An attribute missing from the new answer empties the field; the "A&B" of the first answer
    // must not survive.
    EXPECT_EQ(doc.pickList->SC, "");
}

// The elements a pick line needs, for the tests about the rest.
constexpr std::string_view kLineCore =
    "<PLID>900</PLID><PS>1</PS><SLUI>L-01</SLUI><PC>P1</PC><QTP>1</QTP>";

// An empty `line` leaves the PickLine element out altogether. Whether that is allowed depends on
// `status`: 30 accepts it, while 20 makes the reader refuse the answer.
std::string PickLineAnswerText(std::string_view line, std::string_view status = "30") {
    std::string inner = "<PickList_ID>900</PickList_ID>";
    inner.append(line);
    inner.append("<StatusCode>").append(status).append("</StatusCode>");
    return Answer("HarvoPickLineAndQuantityResponse", inner);
}

// The whole line with both its lists. The third entry of PLM is named X rather than M and still
// counts, as the lists are read by position and not by element name.
TEST(PickLineAnswer, FillsTheLineItsListsAndTheCurrentLocation) {
    CHarvoDoc doc;
    ReadPickLineAndQuantityAnswer(doc, PickLineAnswerText(R"(<PickLine>
        <PLID>900</PLID><PS>24</PS><SLID>25563</SLID><SLUI>L-01-02</SLUI>
        <PC>P1</PC><PCD>Shirt &amp;amp; tie</PCD><SC>XL</SC><SCD>Extra large</SCD>
        <GC>G1</GC><GD>First</GD><CNO>77</CNO><CAN>Acme</CAN><QTP>5</QTP>
        <INS>Handle with care</INS><FSC>1</FSC>
        <PLM>
            <M WOLID="1" MS="-1" MC="HEM" MD="Hem 2cm"/>
            <M WOLID="2" MS="7" MC="B" MD="Button"/>
            <X WOLID="3" MS="0" MC="C" MD="Cuff"/>
        </PLM>
        <PLE><E WOLID="4" EC="LOGO" ED="Logo"/></PLE>
    </PickLine>)"));

    ASSERT_TRUE(doc.pickLineAnswer);
    EXPECT_EQ(doc.pickLineAnswer->PickList_ID, 900);
    // The status is kept as text here and once more as the number 30 in the line.
    EXPECT_EQ(doc.pickLineAnswer->StatusCode, "30");
    ASSERT_TRUE(doc.pickLineAnswer->PickLine);
    const PickLine& line = *doc.pickLineAnswer->PickLine;
    EXPECT_EQ(line.PLID, 900);
    EXPECT_EQ(line.PS, 24);
    EXPECT_EQ(line.SLID, 25563);
    EXPECT_EQ(line.SLUI, "L-01-02");
    EXPECT_EQ(line.PC, "P1");
    EXPECT_EQ(line.PCD, "Shirt & tie");
    EXPECT_EQ(line.SC, "XL");
    EXPECT_EQ(line.SCD, "Extra large");
    EXPECT_EQ(line.GC, "G1");
    EXPECT_EQ(line.GD, "First");
    EXPECT_EQ(line.CNO, 77);
    EXPECT_EQ(line.CAN, "Acme");
    EXPECT_EQ(line.QTP, 5);
    EXPECT_EQ(line.INS, "Handle with care");
    EXPECT_EQ(line.FSC, 1);
    EXPECT_EQ(line.StatusCode, 30);
    ASSERT_EQ(line.PLM.size(), 3u);
    EXPECT_EQ(line.PLM[0].WOLID, 1);
    EXPECT_EQ(line.PLM[0].MS, 4294967295); // a negative 32-bit value kept unsigned
    EXPECT_EQ(line.PLM[0].MC, "HEM");
    EXPECT_EQ(line.PLM[0].MD, "Hem 2cm");
    EXPECT_EQ(line.PLM[1].MS, 7);
    EXPECT_EQ(line.PLM[2].MC, "C");
    ASSERT_EQ(line.PLE.size(), 1u);
    EXPECT_EQ(line.PLE[0].WOLID, 4);
    EXPECT_EQ(line.PLE[0].EC, "LOGO");
    EXPECT_EQ(line.PLE[0].ED, "Logo");
    // The line's SLID is copied to the document, so reading a pick line also moves the current
    // location.
    EXPECT_EQ(doc.currentLocationId, 25563);
}

// QtyPicked is not part of the answer: the test sets it by hand, and a reader that builds a new
// line or resets the old one would lose the 5.
TEST(PickLineAnswer, NextLineRefillsTheCurrentLineAndKeepsThePickedQuantity) {
    CHarvoDoc doc;
    ReadPickLineAndQuantityAnswer(
        doc, PickLineAnswerText(R"(<PickLine><PLID>900</PLID><PS>24</PS><SLID>25563</SLID>
            <SLUI>L-01</SLUI><PC>P1</PC><QTP>5</QTP><PLE><E EC="A"/><E EC="B"/></PLE></PickLine>)",
                                "20"));
    PickLine* line = doc.pickLineAnswer->PickLine.get();
    line->QtyPicked = 5;

    // The first answer had two emblems and no PLM entries, this one has three PLM entries and no
    // PLE element. A missing list must come out empty, and an M without attributes still makes an
    // entry.
    ReadPickLineAndQuantityAnswer(
        doc, PickLineAnswerText(R"(<PickLine><PLID>900</PLID><PS>25</PS><SLID>25570</SLID>
            <SLUI>L-02</SLUI><PC>P2</PC><QTP>3</QTP><PLM><M/><M/><M/></PLM></PickLine>)",
                                "20"));

    EXPECT_EQ(doc.pickLineAnswer->PickLine.get(), line);
    EXPECT_EQ(line->PS, 25);
    EXPECT_EQ(line->QtyPicked, 5);
    EXPECT_EQ(line->PLM.size(), 3u);
    EXPECT_TRUE(line->PLE.empty()); // the earlier answer's emblems are gone
    EXPECT_EQ(doc.currentLocationId, 25570);
}

// The counterpart of the test above: the picked quantity lives as long as the line object does. To
// start again from 0 the line has to be reset, after which the reader creates a new one.
TEST(PickLineAnswer, ClearedLineIsReplacedByAFreshOne) {
    CHarvoDoc doc;
    ReadPickLineAndQuantityAnswer(doc, PickLineAnswerText("<PickLine>" + std::string(kLineCore) +
                                                          "<SLID>1</SLID></PickLine>"));
    doc.pickLineAnswer->PickLine->QtyPicked = 5;
    doc.pickLineAnswer->PickLine.reset(); // as the switch does before a new pick list

    ReadPickLineAndQuantityAnswer(doc, PickLineAnswerText("<PickLine>" + std::string(kLineCore) +
                                                          "<SLID>2</SLID></PickLine>"));
    ASSERT_TRUE(doc.pickLineAnswer->PickLine);
    EXPECT_EQ(doc.pickLineAnswer->PickLine->SLID, 2);
    EXPECT_EQ(doc.pickLineAnswer->PickLine->QtyPicked, 0);
}

// Without a PickLine element the reader still leaves a line behind, with zero and empty values, so
// code that follows the PickLine pointer finds an object.
TEST(PickLineAnswer, TheAnswerThatFinishesTheListMayComeWithoutALine) {
    CHarvoDoc doc;
    // Starts from a real location, so the 0 below shows that the missing line clears it rather
    // than leaving it alone.
    doc.currentLocationId = 25563;
    ReadPickLineAndQuantityAnswer(doc, PickLineAnswerText("", "30"));
    ASSERT_TRUE(doc.pickLineAnswer);
    ASSERT_TRUE(doc.pickLineAnswer->PickLine);
    EXPECT_EQ(doc.pickLineAnswer->PickLine->SLID, 0);
    EXPECT_EQ(doc.pickLineAnswer->PickLine->SLUI, "");
    EXPECT_EQ(doc.pickLineAnswer->StatusCode, "30");
    EXPECT_EQ(doc.currentLocationId, 0);
}

std::string UniqueAnswer(std::string_view inner) {
    return Answer("HarvoUniqueStockItemResponse", inner);
}

// This reader differs from the others in that it adds to its list instead of replacing it. An
// answer without a UniqueItemLine is valid and changes nothing, whether the list exists yet or
// not.
TEST(UniqueStockItemAnswer, EachAcceptedItemIsAppendedInOrder) {
    CHarvoDoc doc;
    ReadUniqueStockItemAnswer(doc, UniqueAnswer(""));
    EXPECT_FALSE(doc.acceptedUniqueItems); // nothing accepted, no list

    ReadUniqueStockItemAnswer(
        doc, UniqueAnswer("<UniqueItemLine><UID>9001</UID><UCD>000456abc</UCD></UniqueItemLine>"));
    // An empty answer between two accepted items: the list must keep its first entry and gain
    // none.
    ReadUniqueStockItemAnswer(doc, UniqueAnswer(""));
    ReadUniqueStockItemAnswer(
        doc, UniqueAnswer("<UniqueItemLine><UID>9002</UID><UCD>4711</UCD></UniqueItemLine>"));

    ASSERT_TRUE(doc.acceptedUniqueItems);
    const auto& items = doc.acceptedUniqueItems->UniqueItemLines;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].UID, 9001);
    // UCD is read from "000456abc": the leading zeros do not make it octal, and reading stops at
    // the first character that is no digit.
    EXPECT_EQ(items[0].UCD, 456);
    EXPECT_EQ(items[1].UID, 9002);
    EXPECT_EQ(items[1].UCD, 4711);
}

// `dliv` is a complete DLIV element or an empty text, in which case the location has no date at
// all.
std::string LocationAnswer(std::string_view dliv, std::string_view slid = "25570") {
    std::string inner = "<StockroomLocation><SLID>";
    inner.append(slid);
    inner.append("</SLID><AC>A1</AC><RC>R2</RC><LC>L&amp;amp;3</LC><PS>7</PS>");
    inner.append(dliv).append("</StockroomLocation>");
    return Answer("HarvoStockroomLocationResponse", inner);
}

// Gives the expected dates in the machine's own time zone. tm counts years from 1900 and months
// from 0, so 7 May 2009 is 109, 4 and 7; a tm_isdst of -1 leaves it to mktime to find out whether
// summer time applied.
std::time_t LocalMidnight(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The document's scanTargetLocation flag decides which id a scan sets, while the stockroomLocation
// record is filled in both cases.
TEST(StockroomLocationAnswer, SourceScanSetsTheCurrentAndTargetScanTheTargetLocation) {
    CHarvoDoc doc;
    // Two different starting ids, so that a scan writing to the wrong one, or to both, can be
    // seen.
    doc.currentLocationId = 11;
    doc.targetLocationId = 22;
    ReadStockroomLocationAnswer(doc, LocationAnswer("", "25563"));
    ASSERT_TRUE(doc.stockroomLocation);
    EXPECT_EQ(doc.stockroomLocation->SLID, 25563);
    EXPECT_EQ(doc.stockroomLocation->AC, "A1");
    EXPECT_EQ(doc.stockroomLocation->RC, "R2");
    EXPECT_EQ(doc.stockroomLocation->LC, "L&3");
    EXPECT_EQ(doc.stockroomLocation->PS, 7);
    EXPECT_EQ(doc.currentLocationId, 25563);
    EXPECT_EQ(doc.targetLocationId, 22);

    // With the flag set the same reader must leave the source location, 25563 from the first scan,
    // as it is.
    doc.scanTargetLocation = true;
    ReadStockroomLocationAnswer(doc, LocationAnswer("", "25570"));
    EXPECT_EQ(doc.currentLocationId, 25563);
    EXPECT_EQ(doc.targetLocationId, 25570);
}

// The parts are joined as year, month and day whatever their order in the answer: "2009", "05" and
// "07" give the eight characters 20090507. With the day "7" there are seven, and the location is
// read without a date instead of being refused.
TEST(StockroomLocationAnswer, DateIsReadOnlyWhenItsPartsJoinToEightCharacters) {
    struct Case {
        std::string dliv;
        std::optional<std::time_t> expected;
    };
    const Case cases[] = {
        {"<DLIV><day>07</day><month>05</month><year>2009</year></DLIV>", LocalMidnight(2009, 5, 7)},
        {"<DLIV><day>7</day><month>05</month><year>2009</year></DLIV>", std::nullopt},
        {"<DLIV><year>2009</year><day>31</day><month>12</month></DLIV>",
         LocalMidnight(2009, 12, 31)},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dliv);
        CHarvoDoc doc;
        doc.stockroomLocation = std::make_unique<StockroomLocation>();
        // Stands for the date of an earlier scan. In the cases without a usable date it has to be
        // cleared, not kept.
        doc.stockroomLocation->DLIV = 1; // a previous date is replaced
        ReadStockroomLocationAnswer(doc, LocationAnswer(c.dliv));
        EXPECT_EQ(doc.stockroomLocation->DLIV, c.expected);
    }
}

// SRG goes into the record and also into the document's stockReservationPerGradeId. QTE is sent as
// " 7 " to show that blanks around a number are accepted.
TEST(CountLineAnswer, FillsTheLineAndTheCurrentReservation) {
    CHarvoDoc doc;
    ReadCountLineAnswer(doc, Answer("HarvoCountLineResponse", R"(<CountLine>
        <SRG>77</SRG><SLUI>L-01-02</SLUI><AC>A</AC><RC>R</RC><LC>L</LC>
        <PC>P1</PC><PCD>Shirt</PCD><SC>XL</SC><SCD>Extra large</SCD><GC>G1</GC><GD>First</GD>
        <CNO>5</CNO><CAN>Acme &amp;amp; Sons</CAN>
        <QUN>1</QUN><QUM>2</QUM><QNU>3</QNU><QTE> 7 </QTE><QTC>4</QTC></CountLine>)"));

    ASSERT_TRUE(doc.countLine);
    const CountLine& line = *doc.countLine;
    EXPECT_EQ(line.SRG, 77);
    EXPECT_EQ(line.SLUI, "L-01-02");
    EXPECT_EQ(line.AC, "A");
    EXPECT_EQ(line.RC, "R");
    EXPECT_EQ(line.LC, "L");
    EXPECT_EQ(line.PC, "P1");
    EXPECT_EQ(line.PCD, "Shirt");
    EXPECT_EQ(line.SC, "XL");
    EXPECT_EQ(line.SCD, "Extra large");
    EXPECT_EQ(line.GC, "G1");
    EXPECT_EQ(line.GD, "First");
    EXPECT_EQ(line.CNO, 5);
    EXPECT_EQ(line.CAN, "Acme & Sons");
    EXPECT_EQ(line.QUN, 1);
    EXPECT_EQ(line.QUM, 2);
    EXPECT_EQ(line.QNU, 3);
    EXPECT_EQ(line.QTE, 7);
    EXPECT_EQ(line.QTC, 4);
    EXPECT_EQ(doc.stockReservationPerGradeId, 77);

    // The second answer leaves out PCD and QTC, which is allowed: they fall back to an empty text
    // and 0, while the record keeps its address.
    const CountLine* first = doc.countLine.get();
    ReadCountLineAnswer(doc, Answer("HarvoCountLineResponse",
                                    "<CountLine><SRG>78</SRG><PC>P2</PC><QUN>0</QUN><QUM>0</QUM>"
                                    "<QNU>0</QNU><QTE>0</QTE></CountLine>"));
    EXPECT_EQ(doc.countLine.get(), first);
    EXPECT_EQ(doc.countLine->SRG, 78);
    EXPECT_EQ(doc.countLine->PCD, "");
    EXPECT_EQ(doc.countLine->QTC, 0);
    EXPECT_EQ(doc.stockReservationPerGradeId, 78);
}

// Entries come from the child elements; the loose text between the two makes no third one. Here a
// leading zero has no special meaning, so QNU "010" is 10, whereas the settings' USLA would read
// it as 8.
TEST(StockedItemsAnswer, ListsOneEntryPerChildElementAndIsReplacedByTheNextAnswer) {
    CHarvoDoc doc;
    ReadStockedItemsAnswer(doc, Answer("HarvoStockedItemsResponse", R"(
        <AreaCode>A1</AreaCode><RowCode>R2</RowCode><LocationCode>L3</LocationCode>
        <StockroomLocationUnique_ID>L-01-02</StockroomLocationUnique_ID>
        <MoveItemLines>
            <MoveItemLine SRG="77" PC="P1" PCD="Shirt" SC="XL" SCD="Extra large" GC="G1"
                GD="First" CNO="5" CAN="Acme" CUO="X&amp;amp;Y" QUN="2" QUM="3" QNU="010" QUC="4"/>
            text between entries
            <MoveItemLine SRG="78" PC="P2" QUN="0" QNU="0" QUM="0"/>
        </MoveItemLines>)"));

    ASSERT_TRUE(doc.stockedItems);
    const StockedItems& items = *doc.stockedItems;
    EXPECT_EQ(items.AreaCode, "A1");
    EXPECT_EQ(items.RowCode, "R2");
    EXPECT_EQ(items.LocationCode, "L3");
    EXPECT_EQ(items.StockroomLocationUnique_ID, "L-01-02");
    ASSERT_EQ(items.MoveItemLines.size(), 2u);
    const MoveItemLine& first = items.MoveItemLines[0];
    EXPECT_EQ(first.SRG, 77);
    EXPECT_EQ(first.PC, "P1");
    EXPECT_EQ(first.PCD, "Shirt");
    EXPECT_EQ(first.SC, "XL");
    EXPECT_EQ(first.SCD, "Extra large");
    EXPECT_EQ(first.GC, "G1");
    EXPECT_EQ(first.GD, "First");
    EXPECT_EQ(first.CNO, 5);
    EXPECT_EQ(first.CAN, "Acme");
    EXPECT_EQ(first.CUO, "X&Y");
    EXPECT_EQ(first.QUN, 2);
    EXPECT_EQ(first.QUM, 3);
    EXPECT_EQ(first.QNU, 10); // plain decimal, not octal
    EXPECT_EQ(first.QUC, 4);
    EXPECT_EQ(items.MoveItemLines[1].SRG, 78);
    EXPECT_EQ(items.MoveItemLines[1].QUC, 0); // attribute missing

    const StockedItems* record = doc.stockedItems.get();
    // An empty MoveItemLines is a valid answer for a location without stock lines, and it clears
    // both the list and the codes of the answer before it. Leaving the element out is refused.
    ReadStockedItemsAnswer(doc, Answer("HarvoStockedItemsResponse", "<MoveItemLines/>"));
    EXPECT_EQ(doc.stockedItems.get(), record);
    EXPECT_TRUE(doc.stockedItems->MoveItemLines.empty());
    EXPECT_EQ(doc.stockedItems->AreaCode, "");
}

// Everything the readers fill, as one text: a refused answer leaves it alone.
std::string Fingerprint(const CHarvoDoc& doc) {
    // The four ids are always printed, whereas a record adds its letter and values just when it
    // exists. A record that is wrongly created therefore changes the text as much as a changed
    // value does.
    std::string print =
        std::to_string(doc.mobileDeviceId) + "/" + std::to_string(doc.currentLocationId) + "/" +
        std::to_string(doc.targetLocationId) + "/" + std::to_string(doc.stockReservationPerGradeId);
    if (doc.settings) {
        print += "|S" + std::to_string(doc.settings->MDID) + "," +
                 std::to_string(doc.settings->SRID) + "," +
                 std::to_string(doc.settings->Stockrooms.size()) + "," +
                 std::to_string(doc.settings->StockRoomAreas.size());
        if (doc.settings->Plant) {
            print += "," + doc.settings->Plant->PN;
        }
    }
    if (doc.pickList) {
        const PickList& l = *doc.pickList;
        print += "|L" + std::to_string(l.PLID) + "," + std::to_string(l.PLNR) + "," +
                 std::to_string(l.QLM) + "," + std::to_string(l.QL) + "," + std::to_string(l.QPM) +
                 "," + std::to_string(l.QP);
    }
    if (doc.pickLineAnswer) {
        print += "|P" + std::to_string(doc.pickLineAnswer->PickList_ID) + "," +
                 doc.pickLineAnswer->StatusCode;
        // The line can be missing even when the answer record is there, since it may have been
        // reset.
        if (const PickLine* line = doc.pickLineAnswer->PickLine.get()) {
            // QtyPicked is printed although no answer carries it, because a refused answer that
            // replaced the line would set it back to 0.
            print += "," + line->SLUI + "," + line->PC + "," + std::to_string(line->QTP) + "," +
                     std::to_string(line->QtyPicked) + "," + std::to_string(line->PLM.size());
        }
    }
    if (doc.countLine) {
        print += "|C" + std::to_string(doc.countLine->SRG) + "," + doc.countLine->PC + "," +
                 std::to_string(doc.countLine->QTE);
    }
    if (doc.stockedItems) {
        print += "|I" + std::to_string(doc.stockedItems->MoveItemLines.size());
    }
    if (doc.stockroomLocation) {
        print += "|R" + std::to_string(doc.stockroomLocation->SLID);
    }
    if (doc.acceptedUniqueItems) {
        print += "|U" + std::to_string(doc.acceptedUniqueItems->UniqueItemLines.size());
    }
    // After Fill the pick list part reads "|L900,31,10,3,20,4" and the pick line part
    // "|P900,20,L-01,P1,5,5,0", so a mismatch in a failure message can be traced to its field.
    return print;
}

// Names the reader in a table row, so cases for different messages can share one loop.
enum class Reader { Settings, PickList, PickLine, CountLine, StockedItems, Location, UniqueItem };

// Wraps `inner` in the root that belongs to the chosen reader. A refusal passes through as the
// exception the reader throws.
void Read(Reader reader, CHarvoDoc& doc, std::string_view inner) {
    switch (reader) {
    case Reader::Settings:
        return ReadSettingsAnswer(doc, SettingsAnswer(inner));
    case Reader::PickList:
        return ReadPickListAnswer(doc, Answer("HarvoPickListResponse", inner));
    case Reader::PickLine:
        return ReadPickLineAndQuantityAnswer(doc,
                                             Answer("HarvoPickLineAndQuantityResponse", inner));
    case Reader::CountLine:
        return ReadCountLineAnswer(doc, Answer("HarvoCountLineResponse", inner));
    case Reader::StockedItems:
        return ReadStockedItemsAnswer(doc, Answer("HarvoStockedItemsResponse", inner));
    case Reader::Location:
        return ReadStockroomLocationAnswer(doc, Answer("HarvoStockroomLocationResponse", inner));
    case Reader::UniqueItem:
        return ReadUniqueStockItemAnswer(doc, Answer("HarvoUniqueStockItemResponse", inner));
    }
}

// Together with kStockrooms and kAreas this makes a whole settings answer. The cases below drop or
// replace one of the three parts and keep the others valid, so the reason given can come just from
// the changed part.
const std::string kSettings = R"(<Settings SRID="1" MDID="5087"/><Plant PID="2" PN="Plant"/>)";
const std::string kStockrooms = R"(<Stockrooms><S SRIDS="1" PDD="Main"/></Stockrooms>)";
const std::string kAreas = R"(<StockRoomAreas><A SRIDS="1" ARCD="A1"/></StockRoomAreas>)";
// The cases cut exact pieces out of this text, such as "<QTP>5</QTP>", so a change here must be
// made in those cases as well.
const std::string kLine = "<PickLine><PLID>900</PLID><PS>24</PS><SLID>25563</SLID>"
                          "<SLUI>L-01</SLUI><PC>P1</PC><QTP>5</QTP></PickLine>";

// A document that every reader has filled once, with a picked quantity set.
void Fill(CHarvoDoc& doc) {
    // Gives each record a value of its own, so that a reader which clears or half fills one
    // changes the fingerprint. The order matters for the current location: the pick line sets it
    // to 25563 and the location read further down to 25570.
    Read(Reader::Settings, doc, kSettings + kStockrooms + kAreas);
    Read(Reader::PickList, doc,
         R"(<PickList PLID="900" PLNR="31" QLM="10" QPM="20" QL="3" QP="4"/>)");
    Read(Reader::PickLine, doc,
         "<PickList_ID>900</PickList_ID>" + kLine + "<StatusCode>20</StatusCode>");
    // Can be set just after the pick line has been read, as that read creates the line.
    doc.pickLineAnswer->PickLine->QtyPicked = 5;
    Read(Reader::CountLine, doc,
         "<CountLine><SRG>77</SRG><PC>P1</PC><QUN>0</QUN><QUM>0</QUM><QNU>4</QNU>"
         "<QTE>4</QTE></CountLine>");
    Read(Reader::StockedItems, doc,
         R"(<MoveItemLines><M SRG="77" PC="P1" QUN="0" QUM="0" QNU="4"/></MoveItemLines>)");
    Read(Reader::Location, doc, "<StockroomLocation><SLID>25570</SLID></StockroomLocation>");
    Read(Reader::UniqueItem, doc, "<UniqueItemLine><UID>9001</UID><UCD>1</UCD></UniqueItemLine>");
}

// A refused answer must leave no trace, even when the parts before the fault were readable. The
// reader therefore has to check the whole answer before it writes to the document.
TEST(IncompleteAnswers, AreRefusedWithTheirReasonAndChangeNothing) {
    struct Case {
        Reader reader;
        std::string inner;
        std::string reason;
    };
    const std::string pickListId = "<PickList_ID>900</PickList_ID>";
    // Status 20 is used on purpose: with 30 the case without a PickLine element would be accepted.
    const std::string picking = "<StatusCode>20</StatusCode>";
    // Swaps one piece of kLine for another or, with an empty `by`, removes it. A piece that is not
    // in kLine makes std::string::replace throw std::out_of_range, so a mistyped case cannot pass
    // as an unchanged line.
    const auto line = [](std::string_view replaced, std::string_view by) {
        std::string text = kLine;
        text.replace(text.find(replaced), replaced.size(), by);
        return text;
    };
    const auto list = [](std::string_view attributes) {
        return "<PickList " + std::string(attributes) + "/>";
    };
    // The limits are tried just outside the range: 9223372036854775808 is one more than a signed
    // 64-bit number holds, and QL 11 is one more than the QLM of 10 in the same element. A PDD of
    // one blank counts as empty, and QP refuses the "0x1" notation that USLA would take. Where a
    // list has a good entry before the bad one, the good entry must not be kept either. Month 13
    // joins to eight characters and is still refused, unlike a date with too few.
    const Case cases[] = {
        {Reader::Settings, "", "the HarvoSettingsResponse element has no Settings element"},
        {Reader::Settings, kSettings + kAreas,
         "the HarvoSettingsResponse element has no Stockrooms element"},
        {Reader::Settings, R"(<Settings MDID="5087"/>)" + kStockrooms + kAreas,
         "the HarvoSettingsResponse element has no Plant element"},
        {Reader::Settings, R"(<Settings MDID="abc"/><Plant PID="2"/>)" + kStockrooms + kAreas,
         "the Settings element's MDID attribute is \"abc\", not a whole number from 0 to "
         "9223372036854775807"},
        {Reader::Settings, R"(<Settings SRID="1"/><Plant PID="2"/>)" + kStockrooms + kAreas,
         "the Settings element has no MDID attribute"},
        {Reader::Settings,
         R"(<Settings SRID="-2" MDID="1"/><Plant PID="2"/>)" + kStockrooms + kAreas,
         "the Settings element's SRID attribute is \"-2\", not a whole number from -1 to"},
        {Reader::Settings, kSettings + R"(<Stockrooms><S PDD="Main"/></Stockrooms>)" + kAreas,
         "the S element has no SRIDS attribute"},
        {Reader::Settings,
         kSettings + R"(<Stockrooms><S SRIDS="1" PDD=" "/></Stockrooms>)" + kAreas,
         "the S element's PDD attribute is empty"},
        {Reader::Settings,
         kSettings + kStockrooms + R"(<StockRoomAreas><A SRIDS="1"/></StockRoomAreas>)",
         "the A element has no ARCD attribute"},

        {Reader::PickList, "", "the HarvoPickListResponse element has no PickList element"},
        {Reader::PickList, list(R"(PLNR="31" QLM="1" QPM="1" QL="0" QP="0")"),
         "the PickList element has no PLID attribute"},
        {Reader::PickList, list(R"(PLID="1" PLNR="-5003" QLM="1" QPM="1" QL="0" QP="0")"),
         "the PickList element's PLNR attribute is \"-5003\""},
        {Reader::PickList,
         list(R"(PLID="1" PLNR="9223372036854775808" QLM="1" QPM="1" QL="0" QP="0")"),
         "the PickList element's PLNR attribute is \"9223372036854775808\""},
        {Reader::PickList, list(R"(PLID="1" PLNR="2" QLM="five" QPM="1" QL="0" QP="0")"),
         "the PickList element's QLM attribute is \"five\""},
        {Reader::PickList, list(R"(PLID="1" PLNR="2" QLM="1" QPM="2147483647" QL="0" QP="0")"),
         "the PickList element's QPM attribute is \"2147483647\", not a whole number from 0 to "
         "9999999"},
        {Reader::PickList, list(R"(PLID="1" PLNR="2" QLM="10" QPM="1" QL="11" QP="0")"),
         "the PickList element's QL attribute is \"11\", not a whole number from 0 to 10"},
        {Reader::PickList, list(R"(PLID="1" PLNR="2" QLM="1" QPM="1" QL="0" QP="-10")"),
         "the PickList element's QP attribute is \"-10\""},
        {Reader::PickList, list(R"(PLID="1" PLNR="2" QLM="1" QPM="1" QL="0" QP="0x1")"),
         "the PickList element's QP attribute is \"0x1\""},

        {Reader::PickLine, pickListId + picking,
         "the HarvoPickLineAndQuantityResponse element has no PickLine element"},
        {Reader::PickLine, pickListId + kLine,
         "the HarvoPickLineAndQuantityResponse element has no StatusCode element"},
        {Reader::PickLine, kLine + picking,
         "the HarvoPickLineAndQuantityResponse element has no PickList_ID element"},
        {Reader::PickLine, pickListId + "<PickLine><PLID>900</PLID></PickLine>" + picking,
         "the PickLine element has no PS element"},
        {Reader::PickLine, pickListId + line("<QTP>5</QTP>", "<QTP>-5</QTP>") + picking,
         "the PickLine element's QTP element is \"-5\""},
        {Reader::PickLine,
         pickListId + line("<QTP>5</QTP>", "<QTP>9223372036854775808</QTP>") + picking,
         "the PickLine element's QTP element is \"9223372036854775808\""},
        {Reader::PickLine, pickListId + line("<QTP>5</QTP>", "<QTP>five</QTP>") + picking,
         "the PickLine element's QTP element is \"five\""},
        {Reader::PickLine, pickListId + line("<SLUI>L-01</SLUI>", "<SLUI></SLUI>") + picking,
         "the PickLine element's SLUI element is empty"},
        {Reader::PickLine, pickListId + line("<PC>P1</PC>", "") + picking,
         "the PickLine element has no PC element"},
        {Reader::PickLine, pickListId + kLine + "<StatusCode>done</StatusCode>",
         "the HarvoPickLineAndQuantityResponse element's StatusCode element is \"done\""},

        {Reader::CountLine, "", "the HarvoCountLineResponse element has no CountLine element"},
        {Reader::CountLine,
         "<CountLine><SRG>77</SRG><PC>P1</PC><QUN>0</QUN><QUM>0</QUM><QNU>4</QNU></CountLine>",
         "the CountLine element has no QTE element"},
        {Reader::CountLine,
         "<CountLine><SRG>77</SRG><PC/><QUN>0</QUN><QUM>0</QUM><QNU>4</QNU><QTE>1</QTE></"
         "CountLine>",
         "the CountLine element's PC element is empty"},

        {Reader::StockedItems, "",
         "the HarvoStockedItemsResponse element has no MoveItemLines element"},
        {Reader::StockedItems,
         R"(<MoveItemLines><M SRG="1" PC="P" QUN="0" QUM="0" QNU="1"/><M PC="P"/></MoveItemLines>)",
         "the M element has no SRG attribute"},
        {Reader::StockedItems,
         R"(<MoveItemLines><M SRG="1" PC="P" QUN="0" QUM="0" QNU="-1"/></MoveItemLines>)",
         "the M element's QNU attribute is \"-1\""},

        {Reader::Location, "",
         "the HarvoStockroomLocationResponse element has no StockroomLocation element"},
        {Reader::Location, "<StockroomLocation><SLID>x</SLID></StockroomLocation>",
         "the StockroomLocation element's SLID element is \"x\""},
        {Reader::Location,
         "<StockroomLocation><SLID>1</SLID><DLIV><day>01</day><month>13</month>"
         "<year>2009</year></DLIV></StockroomLocation>",
         "the StockroomLocation element's DLIV element is \"20091301\", not a date"},

        {Reader::UniqueItem, "<UniqueItemLine><UCD>1</UCD></UniqueItemLine>",
         "the UniqueItemLine element has no UID element"},
    };
    // Each case starts from a freshly filled document, so an earlier case cannot hide or cause a
    // change in a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        CHarvoDoc doc;
        Fill(doc);
        const std::string before = Fingerprint(doc);
        try {
            Read(c.reader, doc, c.inner);
            // Reached just when the reader accepted the answer. The failure does not end the test,
            // so the fingerprint is still compared and the remaining cases run.
            ADD_FAILURE() << "read";
        } catch (const IncompleteAnswer& error) {
            // rfind with position 0 can match at the very start alone, which makes this a prefix
            // test. The table may thus give the beginning of a reason and leave out, for example,
            // the allowed range after it.
            EXPECT_EQ(std::string(error.what()).rfind(c.reason, 0), 0u) << error.what();
        }
        EXPECT_EQ(Fingerprint(doc), before);
    }
}

// The same promise for a document that has no records yet: a null record must still mean that no
// whole answer has arrived.
TEST(IncompleteAnswers, AFirstAnswerThatIsNotWholeCreatesNoRecord) {
    CHarvoDoc doc;
    // The StockRoomAreas element is missing, though everything before it can be read. Neither a
    // partly filled record nor the device id 5087 may be left behind; the id stays at its starting
    // value of -1.
    EXPECT_THROW(Read(Reader::Settings, doc, kSettings + kStockrooms), IncompleteAnswer);
    EXPECT_FALSE(doc.settings);
    EXPECT_EQ(doc.mobileDeviceId, -1);
    // The id and the status are both valid here, but status 20 needs a line, so not even the outer
    // record may be created.
    EXPECT_THROW(
        Read(Reader::PickLine, doc, "<PickList_ID>1</PickList_ID><StatusCode>20</StatusCode>"),
        IncompleteAnswer);
    EXPECT_FALSE(doc.pickLineAnswer);
}

} // namespace
} // namespace harvo
