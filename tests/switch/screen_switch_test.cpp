/*
 * Sends navigation commands to a ScreenSwitch whose screens, service messages and dialogs are
 * fakes, then compares what the fakes recorded and how the document changed. Most behaviour is
 * stated in the table built by Cases(), where a row arranges a document, scripts the answers and
 * names the expected effects. The table test takes a DocState snapshot after arranging, applies
 * the row's change to it and compares it with a second snapshot after the command, so a forgotten
 * or unwanted change to a tracked field fails. Separate tests cover keys without a mapping, a
 * screen that cannot be created, password attempts and a move that spans several commands.
 */
#include "shell/switch/screen_switch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "shell/document/navigation_command.h"
#include "support/fake_message_runner.h"
#include "support/fake_screen_host.h"
#include "support/scripted_dialog_host.h"

namespace harvo {
namespace {

using test::FakeMessageRunner;
using test::FakeScreenHost;
using test::ScriptedDialogHost;

// The document fields the switch may change, so a case states only what it
// expects to change and every other field is checked to stay as it was.
struct DocState {
    // These defaults do not decide what a row starts from: StateOf() overwrites them with the
    // document's own values, apart from selectedMoveItemSrg, which stays empty when no item is
    // selected.
    bool countFromPicking = false;
    bool moveMode = false;
    bool hrvo028Seen = true;
    bool confirmPickLine = false;
    bool testSucceeded = false;
    int enteredQuantity = -1;
    std::int64_t stockReservationPerGradeId = -1;
    // Holds the SRG alone, so a change to the quantities of the selected item does not show up in
    // the comparison.
    std::optional<std::int64_t> selectedMoveItemSrg;
    bool hasCurrentPickLine = false;
    int pickLineFsc = -1; // -1: no current line
    std::string sourceLocationCode = "-1";
    // Tells whether a list exists, not what is in it: an existing list without lines counts as
    // true.
    bool hasAcceptedItems = false;

    // Compares every member. A field added above must also be filled in StateOf(); otherwise both
    // snapshots hold its default and the comparison can never fail on it. It should be printed
    // below too, or a mismatch in it cannot be read from the output.
    friend bool operator==(const DocState&, const DocState&) = default;
};

// GoogleTest finds this operator through the argument's namespace and uses it to print both states
// when they differ. Without it the failure message would show the bytes of the object.
std::ostream& operator<<(std::ostream& out, const DocState& s) {
    out << "{countFromPicking=" << s.countFromPicking << " moveMode=" << s.moveMode
        << " hrvo028Seen=" << s.hrvo028Seen << " confirmPickLine=" << s.confirmPickLine
        << " testSucceeded=" << s.testSucceeded << " enteredQuantity=" << s.enteredQuantity
        << " srg=" << s.stockReservationPerGradeId << " selectedMoveItem=";
    if (s.selectedMoveItemSrg) {
        out << *s.selectedMoveItemSrg;
    } else {
        out << "none";
    }
    return out << " currentPickLine=" << s.hasCurrentPickLine << " fsc=" << s.pickLineFsc
               << " source=" << s.sourceLocationCode << " acceptedItems=" << s.hasAcceptedItems
               << "}";
}

DocState StateOf(const CHarvoDoc& doc) {
    DocState s;
    s.countFromPicking = doc.countFromPicking;
    s.moveMode = doc.moveMode;
    s.hrvo028Seen = doc.hrvo028Seen;
    s.confirmPickLine = doc.confirmPickLine;
    s.testSucceeded = doc.testSucceeded;
    s.enteredQuantity = doc.enteredQuantity;
    s.stockReservationPerGradeId = doc.stockReservationPerGradeId;
    if (doc.selectedMoveItem) {
        s.selectedMoveItemSrg = doc.selectedMoveItem->SRG;
    }
    // An answer may exist without a pick line, so both pointers are tested before FSC is read on
    // the next line. The -1 used for "no line" stays distinct from the 0 and 1 that the rows work
    // with.
    s.hasCurrentPickLine = doc.pickLineAnswer && doc.pickLineAnswer->PickLine;
    s.pickLineFsc = s.hasCurrentPickLine ? doc.pickLineAnswer->PickLine->FSC : -1;
    s.sourceLocationCode = doc.sourceLocationCode;
    s.hasAcceptedItems = doc.acceptedUniqueItems != nullptr;
    return s;
}

// Builds an item from the numbers that steer a move. In the rows, qnu above 0 leads to the
// quantity screen 7, even if qun is above 0 as well, and qun alone leads to screen 5. The last
// number is usually left at 0; the rows that set it show that the scan location and the product
// screen treat it differently.
MoveItemLine Item(std::int64_t srg, int qnu, int qun, int qum = 0) {
    MoveItemLine item;
    item.SRG = srg;
    item.QNU = qnu;
    item.QUN = qun;
    item.QUM = qum;
    return item;
}

// Replaces the whole record. An empty vector therefore gives a record without lines, which is a
// different state from having no record; the move start rows check both.
void SetStockedItems(CHarvoDoc& doc, std::vector<MoveItemLine> items) {
    doc.stockedItems = std::make_unique<StockedItems>();
    doc.stockedItems->MoveItemLines = std::move(items);
}

void SetCountLine(CHarvoDoc& doc, int qte) {
    doc.countLine = std::make_unique<CountLine>();
    doc.countLine->QTE = qte;
}

// Replaces any earlier answer with a line holding its default values, so a row must set SLID, FSC
// or SLUI after this call, not before it.
void SetCurrentPickLine(CHarvoDoc& doc) {
    doc.pickLineAnswer = std::make_unique<PickLineAnswer>();
    doc.pickLineAnswer->PickLine = std::make_unique<PickLine>();
}

// A pick line at A-01-01 being worked after a count elsewhere (A-01-03, 3
// counted, one unique item accepted).
void AfterACountElsewhere(CHarvoDoc& doc) {
    SetCurrentPickLine(doc);
    // The line's location must differ from the source location set below. The rows using this
    // setup check that the source moves from A-01-03 to A-01-01, which could not be seen if both
    // were equal.
    doc.pickLineAnswer->PickLine->SLUI = "A-01-01";
    doc.sourceLocationCode = "A-01-03";
    doc.enteredQuantity = 3;
    doc.acceptedUniqueItems = std::make_unique<UniqueItemList>();
    doc.acceptedUniqueItems->UniqueItemLines.push_back({9001, 100001});
}

constexpr char kPassword[] = "386";

using Arrange = std::function<void(CHarvoDoc&)>;
using Change = std::function<void(DocState&)>;
using Script = std::function<void(ScriptedDialogHost&)>;

// One row: the situation first, then the expected effects. The defaults mean that nothing happens,
// so a row that leaves out runs, events, dialogs or cues asserts that there are none. Rows use
// designated initializers, which must follow the order of declaration, so moving a member here can
// stop rows from compiling.
struct SwitchCase {
    const char* name = "";
    unsigned command = 0;
    int screen = -1; // the current soft-key set when the command arrives
    Arrange arrange = nullptr;
    // The rows give one answer for each message they expect in runs, so the two lists should be
    // changed together.
    std::vector<bool> results{}; // answers of the service messages, in order
    // The code the service refuses a failed message with; empty: the failure
    // was the network's.
    const char* refusal = "";
    bool pickListFinished = false;
    bool saveFails = false; // the settings file cannot be written
    Script script = nullptr;
    std::string runs{};   // messages sent, "<kind> <web path>"
    std::string events{}; // screen operations and the screen change, in order
    // Edits the snapshot taken after arrange. When it is null, the tracked fields must still be
    // exactly as arranged.
    Change change = nullptr;
    std::string dialogs{};   // texts of the modals shown, joined by " | "
    std::vector<Cue> cues{}; // the cues asked for, in order
};

// A screen change to n, in the order the frame must carry it out.
std::string To(int n) {
    // To(2) gives "create 2; keys 2; show; destroy old". Creation comes first so that a failed one
    // can leave the old screen and its keys in place, which a separate test checks.
    const std::string screen = std::to_string(n);
    return "create " + screen + "; keys " + screen + "; show; destroy old";
}

// Uses the separator of the recorded operations. Events are compared as one string, so a different
// separator or order fails the row.
std::string Then(const std::string& first, const std::string& second) {
    return first + "; " + second;
}

// Sets nothing but the flag, so it serves as a whole arrange step or as one part of a larger one,
// in any order with the other helpers.
void MoveFlow(CHarvoDoc& doc) {
    doc.moveMode = true;
}

void FromPicking(CHarvoDoc& doc) {
    doc.countFromPicking = true;
}

const std::vector<SwitchCase>& Cases() {
    namespace Cmd = NavigationCommand;
    // Built once, on the first call, and then shared by reference. Rows do not build on each
    // other, because the test gives each one a new document and new fakes, so their order is free.
    static const std::vector<SwitchCase> cases = {
        // Back and Forward become the current screen's own command.
        {.name = "Back on settings saves like OK",
         .command = Cmd::kBack,
         .screen = 1,
         .events = Then("save settings", To(0))},
        {.name = "Forward on settings saves like OK",
         .command = Cmd::kForward,
         .screen = 1,
         .events = Then("save settings", To(0))},
        {.name = "Back on stock area", .command = Cmd::kBack, .screen = 2, .events = To(0)},
        {.name = "Back on pick list", .command = Cmd::kBack, .screen = 3, .events = To(2)},
        {.name = "Back on confirm picking drops the line and fetches the list",
         .command = Cmd::kBack,
         .screen = 4,
         .arrange = SetCurrentPickLine,
         .results = {true},
         .runs = "2 war",
         .events = To(3),
         .change =
             [](DocState& s) {
                 // A successful return to the list drops the line being worked, and the FSC of a
                 // missing line reads as -1. If the same message fails, the line must survive, as
                 // the row "Confirm picking back fails and the line stays to be worked" checks.
                 s.hasCurrentPickLine = false;
                 s.pickLineFsc = -1;
             }},
        {.name = "Forward on start sends the settings message",
         .command = Cmd::kForward,
         .screen = 0,
         .results = {true},
         .runs = "1 war",
         .events = To(2)},

        // Settings and start.
        {.name = "Settings cancel", .command = Cmd::kSettingsCancel, .screen = 1, .events = To(0)},
        {.name = "Settings OK",
         .command = Cmd::kSettingsOk,
         .screen = 1,
         .events = Then("save settings", To(0))},
        {.name = "Settings OK whose save failed stays on the settings",
         .command = Cmd::kSettingsOk,
         .screen = 1,
         .saveFails = true,
         .events = "save settings"},
        {.name = "Back on settings whose save failed stays too",
         .command = Cmd::kBack,
         .screen = 1,
         .saveFails = true,
         .events = "save settings"},
        {.name = "Connection test succeeds with the path under test",
         .command = Cmd::kSettingsTest,
         .screen = 1,
         .results = {true},
         .runs = "1 test edit",
         .change = [](DocState& s) { s.testSucceeded = true; }},
        {.name = "Failed connection test clears an earlier success",
         .command = Cmd::kSettingsTest,
         .screen = 1,
         .arrange = [](CHarvoDoc& doc) { doc.testSucceeded = true; },
         .results = {false},
         .runs = "1 test edit",
         .change = [](DocState& s) { s.testSucceeded = false; }},
        {.name = "Start succeeds",
         .command = Cmd::kStart,
         .screen = 0,
         .results = {true},
         .runs = "1 war",
         .events = To(2)},
        {.name = "Start fails and stays",
         .command = Cmd::kStart,
         .screen = 0,
         .results = {false},
         .runs = "1 war"},
        {.name = "Right password opens the settings",
         .command = Cmd::kOpenSettings,
         .screen = 0,
         .script = [](ScriptedDialogHost& d) { d.EnterPasswords({kPassword}); },
         .events = To(1),
         .dialogs = "Password"},
        {.name = "Cancelled password dialog stays",
         .command = Cmd::kOpenSettings,
         .screen = 0,
         .script = [](ScriptedDialogHost& d) { d.EnterPasswords({}); },
         .dialogs = "Password"},

        // Picking.
        {.name = "Stock area back", .command = Cmd::kStockAreaBack, .screen = 2, .events = To(0)},
        {.name = "Pick list back", .command = Cmd::kPickListBack, .screen = 3, .events = To(2)},
        {.name = "Pick list start fetches the first line",
         .command = Cmd::kPickListStart,
         .screen = 3,
         .results = {true},
         .runs = "3 war",
         .events = To(4)},
        {.name = "Pick list start fails",
         .command = Cmd::kPickListStart,
         .screen = 3,
         .results = {false},
         .runs = "3 war"},
        {.name = "Start picking stores the selection first",
         .command = Cmd::kStartPicking,
         .screen = 2,
         .results = {true},
         .runs = "2 war",
         .events = Then("store selection", To(3))},
        {.name = "Start picking fails",
         .command = Cmd::kStartPicking,
         .screen = 2,
         .results = {false},
         .runs = "2 war",
         .events = "store selection"},
        {.name = "Confirm picking back without an answer",
         .command = Cmd::kConfirmPickingBack,
         .screen = 4,
         .results = {true},
         .runs = "2 war",
         .events = To(3)},
        {.name = "Confirm picking back fails and the line stays to be worked",
         .command = Cmd::kConfirmPickingBack,
         .screen = 4,
         .arrange = SetCurrentPickLine,
         .results = {false},
         .runs = "2 war"},
        {.name = "Saving the last line sounds done and returns to the stock area",
         .command = Cmd::kConfirmPickingSave,
         .screen = 4,
         .arrange = SetCurrentPickLine,
         .results = {true},
         .pickListFinished = true,
         .runs = "3 war",
         .events = Then("store picked quantity; finished?", To(2)),
         .change = [](DocState& s) { s.confirmPickLine = true; },
         .cues = {Cue::Done}},
        {.name = "Saving a line of an unfinished list refreshes",
         .command = Cmd::kConfirmPickingSave,
         .screen = 4,
         .arrange = SetCurrentPickLine,
         .results = {true},
         .runs = "3 war",
         .events = "store picked quantity; finished?; refresh",
         .change = [](DocState& s) { s.confirmPickLine = true; },
         .cues = {Cue::Accepted}},
        {.name = "Saving fails and stays",
         .command = Cmd::kConfirmPickingSave,
         .screen = 4,
         .arrange = SetCurrentPickLine,
         .results = {false},
         .runs = "3 war",
         .events = "store picked quantity",
         .change = [](DocState& s) { s.confirmPickLine = true; }},
        {.name = "Info",
         .command = Cmd::kConfirmPickingInfo,
         .screen = 4,
         .events = "instructions"},
        {.name = "Cancel picking",
         .command = Cmd::kConfirmPickingCancel,
         .screen = 4,
         .events = "cancel picking"},

        // Starting a count or a move from the stock area.
        {.name = "Stock count",
         .command = Cmd::kStockCount,
         .screen = 2,
         .arrange = MoveFlow,
         .events = Then("store selection", To(6)),
         .change = [](DocState& s) { s.moveMode = false; }},
        {.name = "Move stock forgets an earlier quantity",
         .command = Cmd::kMoveStock,
         .screen = 2,
         .arrange = [](CHarvoDoc& doc) { doc.enteredQuantity = 5; },
         .events = Then("store selection", To(6)),
         .change =
             [](DocState& s) {
                 s.moveMode = true;
                 // A leftover quantity would steer the new move: Back on screen 5 goes to screen 7
                 // when a quantity is set and to screen 8 when there is none. So the 5 left from
                 // earlier work must become -1 before the move begins.
                 s.enteredQuantity = -1;
             }},
        {.name = "Scan location back",
         .command = Cmd::kScanLocationBack,
         .screen = 6,
         .events = To(2)},

        // Scan location start.
        {.name = "Count start",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange = FromPicking,
         .results = {true},
         .runs = "5 war",
         .events = To(7),
         .change =
             [](DocState& s) {
                 // A count started at the scan location does not belong to picking. If the old
                 // flag stayed, Back on screen 7 would lead to screen 4 instead of 6. The failing
                 // row below keeps the flag, so it may be cleared only once the message has
                 // succeeded.
                 s.countFromPicking = false;
                 // Stated outright, so the row holds whichever value a new document starts with. A
                 // failed start must leave the value alone.
                 s.hrvo028Seen = false;
             }},
        {.name = "Count start fails",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange = FromPicking,
         .results = {false},
         .runs = "5 war"},
        {.name = "Move start, one unique item",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 doc.enteredQuantity = 12;
                 // The record is in place before the command because the run callback of this test
                 // sets the refusal code and nothing else. The successful answer to message 9
                 // therefore finds this item as if it had just been received.
                 SetStockedItems(doc, {Item(77, 0, 3)});
             },
         .results = {true},
         .runs = "9 war",
         .events = To(5),
         .change =
             [](DocState& s) {
                 // A single item is selected without asking, and screen 8 is skipped. Its SRG must
                 // reach both the selection and the reservation id, since the two have to name the
                 // same stock: 77 here in both.
                 s.selectedMoveItemSrg = 77;
                 s.stockReservationPerGradeId = 77;
                 // The 12 arranged above was not entered for this move. With QNU at 0 the quantity
                 // screen is passed over, so nothing later would replace the old number.
                 s.enteredQuantity = -1;
             }},
        {.name = "Move start, one non-unique item, after a move of 1",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 FromPicking(doc);
                 // Both QNU (4) and QUN (3) are above 0. The quantity comes first, on screen 7,
                 // and saving it there leads on to screen 5 for the unique items.
                 SetStockedItems(doc, {Item(78, 4, 3)});
                 doc.enteredQuantity = 1;
             },
         .results = {true},
         .runs = "9 war",
         .events = To(7),
         .change =
             [](DocState& s) {
                 // A move started from picking sets this flag, while one started at the scan
                 // location has to clear it. Otherwise the finished move would return to screen 4
                 // instead of 6.
                 s.countFromPicking = false;
                 s.selectedMoveItemSrg = 78;
                 s.stockReservationPerGradeId = 78;
                 s.enteredQuantity = -1;
             }},
        {.name = "Move start, one item with nothing movable",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 // QNU and QUN are 0 and QUM alone is 2, so neither screen 7 nor screen 5 is
                 // opened directly. The item is still selected, but the user lands on screen 8 as
                 // if there were a choice to make.
                 SetStockedItems(doc, {Item(79, 0, 0, 2)});
             },
         .results = {true},
         .runs = "9 war",
         .events = To(8),
         .change =
             [](DocState& s) {
                 s.selectedMoveItemSrg = 79;
                 s.stockReservationPerGradeId = 79;
             }},
        {.name = "Move start, several items",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 // With two lines the user has to choose. No change is stated, so neither SRG may
                 // be selected yet and the reservation id must stay as it was.
                 SetStockedItems(doc, {Item(1, 1, 0), Item(2, 0, 1)});
             },
         .results = {true},
         .runs = "9 war",
         .events = To(8)},
        {.name = "Move start, empty list stays",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 FromPicking(doc);
                 // A record without lines and a missing record, tested in the next row, must end
                 // alike: a message box, the refused cue and no change of screen. The picking flag
                 // is cleared all the same, because the message itself succeeded.
                 SetStockedItems(doc, {});
             },
         .results = {true},
         .script = [](ScriptedDialogHost& d) { d.ExpectMessageBox(); },
         .runs = "9 war",
         .change = [](DocState& s) { s.countFromPicking = false; },
         .dialogs = "msgNothingToMove Not Translated !",
         .cues = {Cue::Refused}},
        {.name = "Move start, no answer record stays",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange = MoveFlow,
         .results = {true},
         .script = [](ScriptedDialogHost& d) { d.ExpectMessageBox(); },
         .runs = "9 war",
         .dialogs = "msgNothingToMove Not Translated !",
         .cues = {Cue::Refused}},
        {.name = "Move start fails",
         .command = Cmd::kScanLocationStart,
         .screen = 6,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 FromPicking(doc);
                 // A usable item and the picking flag are both present, so the row shows that a
                 // failed message changes nothing, even where older data would allow the move to
                 // go on.
                 SetStockedItems(doc, {Item(77, 0, 3)});
             },
         .results = {false},
         .runs = "9 war"},

        // Confirm counted quantity back.
        {.name = "Counted back to scan location",
         .command = Cmd::kConfirmCountedBack,
         .screen = 7,
         .arrange = [](CHarvoDoc& doc) { doc.stockReservationPerGradeId = 5; },
         .events = To(6),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},
        {.name = "Counted back to picking",
         .command = Cmd::kConfirmCountedBack,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 // The flag decides the target: screen 4 with it, screen 6 without it as in the
                 // row above. The reservation id is dropped in both cases.
                 FromPicking(doc);
                 doc.stockReservationPerGradeId = 5;
             },
         .events = To(4),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},
        {.name = "Move quantity back with one item",
         .command = Cmd::kConfirmCountedBack,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 FromPicking(doc);
                 doc.stockReservationPerGradeId = 5;
                 // With one item the choice on screen 8 was never offered, so Back must not lead
                 // there. It returns to where the move began, which is screen 4 because of the
                 // picking flag.
                 SetStockedItems(doc, {Item(5, 3, 0)});
             },
         .events = To(4),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},
        {.name = "Move quantity back with several items",
         .command = Cmd::kConfirmCountedBack,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 doc.stockReservationPerGradeId = 5;
                 // Two items mean that one was chosen on screen 8, so Back returns to that choice.
                 // The reservation id of the item chosen before is dropped with it.
                 SetStockedItems(doc, {Item(5, 3, 0), Item(6, 1, 0)});
             },
         .events = To(8),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},
        {.name = "Move quantity back without items stays",
         .command = Cmd::kConfirmCountedBack,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 // No stocked items are set, so there is no screen to go back to and the user
                 // stays on 7. The reservation id is cleared even then.
                 doc.stockReservationPerGradeId = 5;
             },
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},

        // Confirm counted quantity save.
        {.name = "Move quantity saved goes on to the unique items",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange = MoveFlow,
         .events = To(5)},
        {.name = "Count agrees: next count line",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 // 12 counted against a QTE of 12 agrees, so screen 5 is skipped: message 7 sends
                 // the count and message 5 asks for the next line. The reservation id 77 belonged
                 // to the finished line and must not be carried over to the next one.
                 SetCountLine(doc, 12);
                 doc.enteredQuantity = 12;
                 doc.stockReservationPerGradeId = 77;
             },
         .results = {true, true},
         .runs = "7 war, 5 war",
         .events = To(7),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},
        {.name = "Count agrees but no further line: back to picking",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 // Message 7 succeeds and message 5 is refused with HRVO028, which marks the count
                 // as finished, hence the done cue. The flag sends the user back to picking on
                 // screen 4.
                 FromPicking(doc);
                 SetCountLine(doc, 12);
                 doc.enteredQuantity = 12;
                 doc.stockReservationPerGradeId = 77;
             },
         .results = {true, false},
         .refusal = "HRVO028",
         .runs = "7 war, 5 war",
         .events = To(4),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; },
         .cues = {Cue::Done}},
        {.name = "Count agrees, then the network fails: back, but the count is not finished",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 // The same agreement, but message 5 fails without a refusal code. That says
                 // nothing about further lines, so no done cue may sound. The screen still
                 // changes, to 6 because the count did not start from picking.
                 SetCountLine(doc, 12);
                 doc.enteredQuantity = 12;
                 doc.stockReservationPerGradeId = 77;
             },
         .results = {true, false},
         .runs = "7 war, 5 war",
         .events = To(6),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},
        {.name = "A count from picking that went out lets the count-first line be picked",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 FromPicking(doc);
                 SetCurrentPickLine(doc);
                 // The line's location and the counted location are both 31, and FSC is 1. Once
                 // message 7 has gone out, FSC must drop to 0, so that the line no longer asks for
                 // a count. The count itself differs, 5 against 12, so the next screen is 5 and
                 // message 5 is not sent.
                 doc.pickLineAnswer->PickLine->SLID = 31;
                 doc.pickLineAnswer->PickLine->FSC = 1;
                 doc.currentLocationId = 31;
                 SetCountLine(doc, 12);
                 doc.enteredQuantity = 5;
             },
         .results = {true},
         .runs = "7 war",
         .events = To(5),
         .change = [](DocState& s) { s.pickLineFsc = 0; }},
        {.name = "A count from picking that failed leaves the line wanting its count",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 FromPicking(doc);
                 SetCurrentPickLine(doc);
                 doc.pickLineAnswer->PickLine->SLID = 31;
                 // The setup equals the row above and only the answer differs. FSC must stay at 1,
                 // because a count that did not go out cannot release the line for picking.
                 doc.pickLineAnswer->PickLine->FSC = 1;
                 doc.currentLocationId = 31;
                 SetCountLine(doc, 12);
                 doc.enteredQuantity = 5;
             },
         .results = {false},
         .runs = "7 war"},
        {.name = "Count differs: scan the unique items",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 // 12 expected and 11 counted: a difference of one is enough to ask for the unique
                 // items. The reservation id 77 is kept, since the scanning that follows still
                 // concerns this line.
                 SetCountLine(doc, 12);
                 doc.enteredQuantity = 11;
                 doc.stockReservationPerGradeId = 77;
             },
         .results = {true},
         .runs = "7 war",
         .events = To(5)},
        {.name = "Count differs after an earlier line's items: this line's items only",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 SetCountLine(doc, 12);
                 doc.enteredQuantity = 11;
                 // A list left by an earlier line would be mixed into this one, so it must be gone
                 // when screen 5 opens. The failing row further down states no such change.
                 doc.acceptedUniqueItems = std::make_unique<UniqueItemList>();
                 doc.acceptedUniqueItems->UniqueItemLines.push_back({9001, 100001});
             },
         .results = {true},
         .runs = "7 war",
         .events = To(5),
         .change = [](DocState& s) { s.hasAcceptedItems = false; }},
        {.name = "Count without a count line: scan the unique items",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange = [](CHarvoDoc& doc) { doc.enteredQuantity = 0; },
         .results = {true},
         .runs = "7 war",
         .events = To(5)},
        {.name = "Stock count fails and stays",
         .command = Cmd::kConfirmCountedSave,
         .screen = 7,
         .arrange =
             [](CHarvoDoc& doc) {
                 // The numbers agree, so the failed answer is the one thing that holds the user on
                 // screen 7. The request for the next line must not follow either, which is why
                 // runs names a single message.
                 SetCountLine(doc, 12);
                 doc.enteredQuantity = 12;
             },
         .results = {false},
         .runs = "7 war"},

        // Count and move from picking.
        {.name = "Count from picking",
         .command = Cmd::kCountFromPicking,
         .screen = 4,
         .arrange = MoveFlow,
         .results = {true},
         .runs = "5 war",
         .events = To(7),
         .change =
             [](DocState& s) {
                 s.countFromPicking = true;
                 // The move flag from earlier work has to go. With it still set, saving on screen
                 // 7 would be handled as a move and lead to screen 5 without sending the count.
                 s.moveMode = false;
                 s.hrvo028Seen = false;
             }},
        {.name = "Count from picking after a count elsewhere counts the line's location afresh",
         .command = Cmd::kCountFromPicking,
         .screen = 4,
         .arrange = AfterACountElsewhere,
         .results = {true},
         .runs = "5 war",
         .events = To(7),
         .change =
             [](DocState& s) {
                 s.countFromPicking = true;
                 s.hrvo028Seen = false;
                 // The source location follows the pick line, from A-01-03 to A-01-01, and the
                 // items accepted elsewhere are dropped. The entered quantity is not named here,
                 // so the row expects the old 3 to remain.
                 s.sourceLocationCode = "A-01-01";
                 s.hasAcceptedItems = false;
             }},
        {.name = "Count from picking fails",
         .command = Cmd::kCountFromPicking,
         .screen = 4,
         .results = {false},
         .runs = "5 war"},
        {.name = "Move from picking, one unique item forgets the counted quantity",
         .command = Cmd::kMoveFromPicking,
         .screen = 4,
         .arrange =
             [](CHarvoDoc& doc) {
                 doc.enteredQuantity = 12;
                 SetStockedItems(doc, {Item(77, 0, 3)});
             },
         .results = {true},
         .runs = "9 war",
         .events = To(5),
         .change =
             [](DocState& s) {
                 // Both flags are set together. moveMode selects the move handling on screens 5
                 // and 7, and countFromPicking brings the user back to screen 4 at the end,
                 // despite its name for a move as well as a count.
                 s.countFromPicking = true;
                 s.moveMode = true;
                 s.enteredQuantity = -1;
                 s.selectedMoveItemSrg = 77;
                 s.stockReservationPerGradeId = 77;
             }},
        {.name = "Move from picking, several items",
         .command = Cmd::kMoveFromPicking,
         .screen = 4,
         .arrange =
             [](CHarvoDoc& doc) {
                 // Two items again leave the choice to the user on screen 8, so the flags are all
                 // that may change: no item is selected and no reservation id is set.
                 SetStockedItems(doc, {Item(1, 1, 0), Item(2, 2, 0)});
             },
         .results = {true},
         .runs = "9 war",
         .events = To(8),
         .change =
             [](DocState& s) {
                 s.countFromPicking = true;
                 s.moveMode = true;
             }},
        {.name = "Move from picking after a count elsewhere moves from the line's location with "
                 "nothing of the count",
         .command = Cmd::kMoveFromPicking,
         .screen = 4,
         .arrange =
             [](CHarvoDoc& doc) {
                 AfterACountElsewhere(doc);
                 SetStockedItems(doc, {Item(77, 4, 0)});
             },
         .results = {true},
         .runs = "9 war",
         .events = To(7),
         .change =
             [](DocState& s) {
                 s.countFromPicking = true;
                 s.moveMode = true;
                 // Unlike the count in the same situation, a move must also lose the old quantity.
                 // The 3 was counted at A-01-03 and would otherwise pass for the amount to move
                 // from A-01-01.
                 s.enteredQuantity = -1;
                 s.selectedMoveItemSrg = 77;
                 s.stockReservationPerGradeId = 77;
                 s.sourceLocationCode = "A-01-01";
                 s.hasAcceptedItems = false;
             }},
        {.name = "Move from picking fails",
         .command = Cmd::kMoveFromPicking,
         .screen = 4,
         .arrange = [](CHarvoDoc& doc) { SetStockedItems(doc, {Item(77, 0, 3)}); },
         .results = {false},
         .runs = "9 war"},

        // Select product start.
        {.name = "Product start without a choice",
         .command = Cmd::kSelectProductStart,
         .screen = 8},
        {.name = "Product start with non-unique stock, after a move of 1",
         .command = Cmd::kSelectProductStart,
         .screen = 8,
         .arrange =
             [](CHarvoDoc& doc) {
                 // The choice made on screen 8 is held in selectedMoveItem. No stocked items are
                 // arranged, so the target has to follow from the chosen item alone: QNU is 2,
                 // which leads to screen 7.
                 doc.selectedMoveItem = Item(3, 2, 0);
                 doc.enteredQuantity = 1;
             },
         .events = To(7),
         .change = [](DocState& s) { s.enteredQuantity = -1; }},
        {.name = "Product start with unique items only",
         .command = Cmd::kSelectProductStart,
         .screen = 8,
         .arrange =
             [](CHarvoDoc& doc) {
                 // QUM of 1 is enough to reach screen 5 from here, whereas at the scan location a
                 // single item with QUM alone stops at screen 8. A shared rule for both commands
                 // would break one of these rows.
                 doc.selectedMoveItem = Item(3, 0, 0, 1);
                 doc.enteredQuantity = 4;
             },
         .events = To(5),
         .change = [](DocState& s) { s.enteredQuantity = -1; }},
        {.name = "Product start with nothing movable",
         .command = Cmd::kSelectProductStart,
         .screen = 8,
         .arrange =
             [](CHarvoDoc& doc) {
                 doc.selectedMoveItem = Item(3, 0, 0, 0);
                 doc.stockReservationPerGradeId = 3;
             },
         .script = [](ScriptedDialogHost& d) { d.ExpectMessageBox(); },
         .change =
             [](DocState& s) {
                 // The selection is withdrawn together with its reservation id. Pressing start
                 // again then finds no choice, which the first product row expects to do nothing
                 // at all.
                 s.selectedMoveItemSrg.reset();
                 s.stockReservationPerGradeId = -1;
             },
         .dialogs = "No items can be moved",
         .cues = {Cue::Refused}},

        // Scan unique items back.
        {.name = "Unique items back, count flow",
         .command = Cmd::kScanUniqueItemsBack,
         .screen = 5,
         .results = {true},
         .runs = "5 war",
         .events = To(7)},
        {.name = "Unique items back, count flow, no line",
         .command = Cmd::kScanUniqueItemsBack,
         .screen = 5,
         .results = {false},
         .runs = "5 war",
         .events = To(6)},
        {.name = "Unique items back, count from picking, no line",
         .command = Cmd::kScanUniqueItemsBack,
         .screen = 5,
         .arrange = FromPicking,
         .results = {false},
         .runs = "5 war",
         .events = To(4)},
        {.name = "Unique items back, move without quantity",
         .command = Cmd::kScanUniqueItemsBack,
         .screen = 5,
         .arrange = MoveFlow,
         .events = To(8)},
        {.name = "Unique items back, move with quantity",
         .command = Cmd::kScanUniqueItemsBack,
         .screen = 5,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 // A quantity shows that the user came through screen 7, so Back returns there and
                 // drops the 4, to be entered again. Without a quantity, as in the row above, Back
                 // leads to screen 8.
                 doc.enteredQuantity = 4;
             },
         .events = To(7),
         .change = [](DocState& s) { s.enteredQuantity = -1; }},

        // Scan unique items done.
        {.name = "Unique items done, move",
         .command = Cmd::kScanUniqueItemsDone,
         .screen = 5,
         .arrange = MoveFlow,
         .events = To(9)},
        {.name = "Unique items done, count, next line",
         .command = Cmd::kScanUniqueItemsDone,
         .screen = 5,
         .arrange = [](CHarvoDoc& doc) { doc.stockReservationPerGradeId = 8; },
         .results = {true},
         .runs = "5 war",
         .events = To(7)},
        {.name = "Unique items done, count, no line",
         .command = Cmd::kScanUniqueItemsDone,
         .screen = 5,
         .arrange = [](CHarvoDoc& doc) { doc.stockReservationPerGradeId = 8; },
         .results = {false},
         .refusal = "HRVO028",
         .runs = "5 war",
         .events = To(6),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; },
         .cues = {Cue::Done}},
        {.name = "Unique items done, count from picking, no line",
         .command = Cmd::kScanUniqueItemsDone,
         .screen = 5,
         .arrange =
             [](CHarvoDoc& doc) {
                 FromPicking(doc);
                 // No change is stated, so the reservation id 8 must survive the return to
                 // picking. The row above, without the picking flag, expects it to become -1. Keep
                 // this difference in mind when the two paths are merged.
                 doc.stockReservationPerGradeId = 8;
             },
         .results = {false},
         .refusal = "HRVO028",
         .runs = "5 war",
         .events = To(4),
         .cues = {Cue::Done}},
        {.name = "Unique items done, count, the next line's request fails",
         .command = Cmd::kScanUniqueItemsDone,
         .screen = 5,
         .arrange = [](CHarvoDoc& doc) { doc.stockReservationPerGradeId = 8; },
         .results = {false},
         .runs = "5 war",
         .events = To(6),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},

        // Select new location and select product back.
        {.name = "New location back",
         .command = Cmd::kSelectNewLocationBack,
         .screen = 9,
         .events = To(5)},
        {.name = "Move confirmed, its quantity goes with it",
         .command = Cmd::kSelectNewLocationMove,
         .screen = 9,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 // The quantity belongs to the move just confirmed. If the 1 stayed, the next move
                 // could start with an amount nobody entered for it.
                 doc.enteredQuantity = 1;
             },
         .results = {true},
         .runs = "10 war",
         .events = To(6),
         .change = [](DocState& s) { s.enteredQuantity = -1; },
         .cues = {Cue::Done}},
        {.name = "Move from picking confirmed",
         .command = Cmd::kSelectNewLocationMove,
         .screen = 9,
         .arrange =
             [](CHarvoDoc& doc) {
                 MoveFlow(doc);
                 // The same message and cue as above, but the flag turns the return from screen 6
                 // to screen 4. The flag itself is expected to stay set.
                 FromPicking(doc);
             },
         .results = {true},
         .runs = "10 war",
         .events = To(4),
         .cues = {Cue::Done}},
        {.name = "Move fails and stays",
         .command = Cmd::kSelectNewLocationMove,
         .screen = 9,
         .arrange = MoveFlow,
         .results = {false},
         .runs = "10 war"},
        {.name = "Product back",
         .command = Cmd::kSelectProductBack,
         .screen = 8,
         .arrange = [](CHarvoDoc& doc) { doc.stockReservationPerGradeId = 9; },
         .events = To(6),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},
        {.name = "Product back to picking",
         .command = Cmd::kSelectProductBack,
         .screen = 8,
         .arrange =
             [](CHarvoDoc& doc) {
                 // As with Back on the counted quantity, the flag chooses screen 4 over screen 6,
                 // and the reservation id is dropped either way.
                 FromPicking(doc);
                 doc.stockReservationPerGradeId = 9;
             },
         .events = To(4),
         .change = [](DocState& s) { s.stockReservationPerGradeId = -1; }},

        // Commands the switch does not know.
        {.name = "Unassigned navigation id", .command = 32806, .screen = 0},
        {.name = "Action menu placeholder", .command = Cmd::kActionPlaceholder, .screen = 0},
        {.name = "First id after the table", .command = 32831, .screen = 4},
        {.name = "Last navigation id", .command = Cmd::kLast, .screen = 4},
        {.name = "A screen's own button id", .command = 1181, .screen = 5},
    };
    return cases;
}

// Gives each row its own document and fakes, then performs a single SwitchScreen() call. The order
// inside the loop matters: arrange, take the snapshot, apply the expected change, script the
// fakes, run, compare.
TEST(ScreenSwitch, EveryCommandRunsItsMessagesSetsTheDocumentAndShowsTheNextScreen) {
    for (const SwitchCase& c : Cases()) {
        // The checks below are shared by all rows, so without this trace a failure would not tell
        // which row it came from.
        SCOPED_TRACE(c.name);
        CHarvoDoc doc;
        // The two paths differ so that runs shows which one a message was sent with: the
        // connection test must use "edit", and the other messages "war".
        doc.warPath = "war";
        doc.editWarPath = "edit";
        // Texts that rows compare in their translated form. A key without an entry, such as
        // msgNothingToMove, is shown as the key followed by " Not Translated !", and the rows
        // concerned expect exactly that.
        doc.language.append({"msgNoItemsCanBeMoved", "No items can be moved"});
        doc.language.append({"msgErrorTitle", "Error"});
        doc.language.append({"lblPassword", "Password"});
        if (c.arrange) {
            c.arrange(doc);
        }
        // Must be taken before the command runs. It holds copies of the values, so later changes
        // to the document do not reach it.
        DocState expected = StateOf(doc);
        if (c.change) {
            c.change(expected);
        }

        FakeScreenHost screens(c.screen);
        screens.setPickListFinished(c.pickListFinished);
        screens.setSaveSucceeds(!c.saveFails);
        FakeMessageRunner messages(c.results);
        // Runs on every message, whether its answer is true or false. In a row with two messages
        // the code is therefore already set when the first one succeeds, so the switch may act on
        // it only after a failure.
        messages.setOnRun([&doc, &c](MessageKind) { doc.lastRefusalCode = c.refusal; });
        ScriptedDialogHost dialogs;
        if (c.script) {
            c.script(dialogs);
        }
        // Compares content and full length, as the string_view does, and needs no capture because
        // kPassword has static storage.
        ScreenSwitch screenSwitch(doc, screens, messages, dialogs,
                                  [](std::string_view typed) { return typed == kPassword; });

        screenSwitch.SwitchScreen(c.command);

        // These are EXPECT checks, so one broken row reports all its differences at once and the
        // rows after it still run.
        EXPECT_EQ(messages.Joined(), c.runs);
        EXPECT_EQ(screens.Joined(), c.events);
        EXPECT_EQ(StateOf(doc), expected);
        std::string shown;
        for (const std::string& text : dialogs.Texts()) {
            // The separator goes in front of each text once something has been collected:
            // "Password" and "Error" give "Password | Error".
            shown += shown.empty() ? text : " | " + text;
        }
        EXPECT_EQ(shown, c.dialogs);
        EXPECT_EQ(dialogs.cues(), c.cues);
    }
}

// Completes the table: Back has a mapping on screens 1 to 4 and Forward on 0 and 1, and the lists
// here hold the remaining values from -1 to 9. A new mapping means taking its screen out of the
// list and adding a row to the table.
TEST(ScreenSwitch, BackAndForwardDoNothingOnScreensWithoutAMapping) {
    struct Key {
        unsigned command;
        std::vector<int> screens;
    };
    const std::vector<Key> keys = {
        {NavigationCommand::kBack, {-1, 0, 5, 6, 7, 8, 9}},
        {NavigationCommand::kForward, {-1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Key& key : keys) {
        for (int screen : key.screens) {
            SCOPED_TRACE("command " + std::to_string(key.command) + " on screen " +
                         std::to_string(screen));
            CHarvoDoc doc;
            FakeScreenHost screens(screen);
            FakeMessageRunner messages;
            ScriptedDialogHost dialogs;
            // No password check is passed, since neither key may get as far as opening the
            // settings from these screens.
            ScreenSwitch screenSwitch(doc, screens, messages, dialogs, nullptr);

            screenSwitch.SwitchScreen(key.command);

            EXPECT_EQ(screens.Joined(), "");
            EXPECT_EQ(messages.Joined(), "");
            // Checked as well as the empty event list, so the current soft-key set must also be
            // the one the screen began with.
            EXPECT_EQ(screens.CurrentSoftKeySet(), screen);
        }
    }
}

TEST(ScreenSwitch, AScreenThatCannotBeCreatedLeavesTheOldScreenAndItsSoftKeys) {
    CHarvoDoc doc;
    FakeScreenHost screens(0);
    // The message below succeeds, so the failed creation is what stops the change. The recorded
    // events must end at "create 2": setting keys, showing or destroying after that would leave
    // the user without a working screen.
    screens.setCreateSucceeds(false);
    FakeMessageRunner messages({true});
    ScriptedDialogHost dialogs;
    ScreenSwitch screenSwitch(doc, screens, messages, dialogs, nullptr);

    screenSwitch.SwitchScreen(NavigationCommand::kStart);

    EXPECT_EQ(screens.Joined(), "create 2");
    EXPECT_EQ(screens.CurrentSoftKeySet(), 0);
}

// Shares a document, its texts and the fakes, with screen 0 as the starting point. Each test
// builds its own ScreenSwitch, because the password check is passed to the constructor and differs
// from test to test.
class SettingsPassword : public ::testing::Test {
protected:
    SettingsPassword() {
        doc.language.append({"lblPassword", "Password"});
        doc.language.append({"msgErrPass", "Wrong password."});
        doc.language.append({"msgTryAgain", "Try again."});
    }

    CHarvoDoc doc;
    FakeScreenHost screens{0};
    FakeMessageRunner messages;
    ScriptedDialogHost dialogs;
};

TEST_F(SettingsPassword, RefusedAttemptsShowTheRetryMessageUntilTheExactPasswordIsTyped) {
    ScreenSwitch screenSwitch(doc, screens, messages, dialogs,
                              [](std::string_view typed) { return typed == "386"; });
    // The first entry has a trailing space and the second is one character short, so input that is
    // trimmed or compared by prefix would be accepted too early and fail the test.
    dialogs.EnterPasswords({"386 ", "38", "386"});

    screenSwitch.SwitchScreen(NavigationCommand::kOpenSettings);

    const auto& calls = dialogs.calls();
    // An ASSERT, because the lines below index three calls and must not run with fewer. One
    // password dialog takes all three entries, and the two refused ones add a message box each.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, ScriptedDialogHost::Kind::Password);
    // The fixture adds no text for titleEnterPassword, so the caption falls back to the key with
    // its marker.
    EXPECT_EQ(calls[0].caption, "titleEnterPassword Not Translated !");
    for (int i : {1, 2}) {
        EXPECT_EQ(calls[i].kind, ScriptedDialogHost::Kind::MessageBox);
        // Two texts are joined here, msgErrPass and msgTryAgain, with a space and a line break
        // between them.
        EXPECT_EQ(calls[i].text, "Wrong password. \nTry again.");
        EXPECT_EQ(calls[i].caption, "Password");
    }
    EXPECT_EQ(screens.Joined(), "create 1; keys 1; show; destroy old");
}

TEST_F(SettingsPassword, ADamagedPasswordFileSaysHowToSetThePasswordAgain) {
    doc.language.append({"msgPasswordFileDamaged", "Damaged; set it again."});
    // The file is repaired between the first and the second attempt.
    int attempts = 0;
    // The return type has to be written out: one return gives a Kind and the other a bool, and a
    // lambda cannot deduce a single type from the two.
    ScreenSwitch screenSwitch(doc, screens, messages, dialogs,
                              [&attempts](std::string_view typed) -> PasswordVerdict {
                                  // The first call reports damage whatever was typed. The counter
                                  // is held by reference and goes up on each call, so the second
                                  // and third entries are judged by their text.
                                  if (attempts++ == 0) {
                                      return PasswordVerdict::Kind::FileDamaged;
                                  }
                                  return typed == "386";
                              });
    // The right password comes first and is still refused, which shows that the damage message
    // depends on the verdict and not on the typed text. "38" then brings the ordinary retry
    // message, and the last entry opens the settings.
    dialogs.EnterPasswords({"386", "38", "386"});

    screenSwitch.SwitchScreen(NavigationCommand::kOpenSettings);

    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Password", "Damaged; set it again.",
                                                         "Wrong password. \nTry again."}));
    EXPECT_EQ(screens.Joined(), "create 1; keys 1; show; destroy old");
}

// With nullptr there is nothing to judge an entry by, so the switch must refuse. Even the entry
// that the other tests accept may not create screen 1.
TEST_F(SettingsPassword, WithoutAPasswordCheckTheSettingsStayClosed) {
    ScreenSwitch screenSwitch(doc, screens, messages, dialogs, nullptr);
    dialogs.EnterPasswords({"386"});

    screenSwitch.SwitchScreen(NavigationCommand::kOpenSettings);

    EXPECT_EQ(screens.Joined(), "");
}

// Runs three commands on one document and one switch, so each step reads what the step before it
// left behind. The path is screen 4, then 5, 9 and back to 4.
TEST(ScreenSwitch, AMoveStartedFromPickingUsesTheFreshAnswerAndReturnsToPicking) {
    CHarvoDoc doc;
    doc.warPath = "war";
    doc.enteredQuantity = 12; // left by a count of this location
    FakeScreenHost screens(4);
    // Two answers for three commands: finishing the unique items in a move sends no message.
    FakeMessageRunner messages({true, true});
    // The stocked-items reader fills the record while the message runs.
    messages.setOnRun([&doc](MessageKind kind) {
        // The document starts without stocked items, so the switch has to look at them after the
        // message has run. Reading them earlier would find nothing to move.
        if (kind == MessageKind::StockedItems) {
            SetStockedItems(doc, {Item(77, 0, 3)});
        }
    });
    ScriptedDialogHost dialogs;
    ScreenSwitch screenSwitch(doc, screens, messages, dialogs, nullptr);

    screenSwitch.SwitchScreen(NavigationCommand::kMoveFromPicking);
    EXPECT_EQ(screens.CurrentSoftKeySet(), 5);
    screenSwitch.SwitchScreen(NavigationCommand::kScanUniqueItemsDone);
    EXPECT_EQ(screens.CurrentSoftKeySet(), 9);
    // The move carries unique items only: no quantity from the count.
    EXPECT_EQ(doc.enteredQuantity, -1);
    // The id chosen in the first step must last through the change to screen 9, since the move is
    // sent from there.
    EXPECT_EQ(doc.stockReservationPerGradeId, 77);
    screenSwitch.SwitchScreen(NavigationCommand::kSelectNewLocationMove);

    EXPECT_EQ(messages.Joined(), "9 war, 10 war");
    // The return to screen 4 rests on the flag that kMoveFromPicking set two commands earlier, so
    // no step in between may clear it.
    EXPECT_EQ(screens.CurrentSoftKeySet(), 4);
}

} // namespace
} // namespace harvo
