#include "shell/switch/screen_switch.h"

#include <cstdint>
#include <string>
#include <utility>

#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "shell/document/navigation_command.h"
#include "shell/switch/screen_host.h"
#include "storage/translation_table.h"
#include "wire/service_constants.h"

namespace harvo {

namespace Cmd = NavigationCommand;

ScreenSwitch::ScreenSwitch(CHarvoDoc& doc, IScreenHost& screens, IMessageRunner& messages,
                           IDialogHost& dialogs, PasswordCheck passwordCheck)
    : m_doc(doc), m_screens(screens), m_messages(messages), m_dialogs(dialogs),
      m_passwordCheck(std::move(passwordCheck)) {}

void ScreenSwitch::SwitchScreen(unsigned command) {
    command = MapBackAndForward(command);
    if (command == Cmd::kBack || command == Cmd::kForward) {
        return;
    }
    m_afterOldScreen = nullptr;
    const std::optional<ScreenNumber> next = Carry(command);
    if (next) {
        ChangeTo(*next);
    }
    m_afterOldScreen = nullptr;
}

unsigned ScreenSwitch::MapBackAndForward(unsigned command) const {
    const int current = m_screens.CurrentSoftKeySet();
    if (command == Cmd::kBack) {
        switch (current) {
        case ToIndex(ScreenNumber::Settings):
            // Back on the settings screen keeps what was typed, as OK does.
            return Cmd::kSettingsOk;
        case ToIndex(ScreenNumber::StockArea):
            return Cmd::kStockAreaBack;
        case ToIndex(ScreenNumber::PickList):
            return Cmd::kPickListBack;
        case ToIndex(ScreenNumber::ConfirmPicking):
            return Cmd::kConfirmPickingBack;
        default:
            return command;
        }
    }
    if (command == Cmd::kForward) {
        switch (current) {
        case ToIndex(ScreenNumber::Start):
            return Cmd::kStart;
        case ToIndex(ScreenNumber::Settings):
            return Cmd::kSettingsOk;
        default:
            return command;
        }
    }
    return command;
}

bool ScreenSwitch::Run(MessageKind kind) {
    return m_messages.RunServiceMessage(kind, CallMode::Normal, m_doc.warPath);
}

ScreenNumber ScreenSwitch::BackToFlowStart() const {
    return m_doc.countFromPicking ? ScreenNumber::ConfirmPicking : ScreenNumber::ScanLocation;
}

std::optional<ScreenNumber> ScreenSwitch::Carry(unsigned command) {
    switch (command) {
    case Cmd::kSettingsCancel:
        return ScreenNumber::Start;

    case Cmd::kSettingsOk:
        // A save that failed keeps the operator on the settings screen with
        // the values as typed, so nothing is lost.
        if (!m_screens.SaveSettings()) {
            return std::nullopt;
        }
        return ScreenNumber::Start;

    case Cmd::kSettingsTest:
        m_doc.testSucceeded =
            m_messages.RunServiceMessage(MessageKind::Settings, CallMode::Test, m_doc.editWarPath);
        return std::nullopt;

    case Cmd::kStart:
        if (!Run(MessageKind::Settings)) {
            return std::nullopt;
        }
        return ScreenNumber::StockArea;

    case Cmd::kOpenSettings:
        if (!AskSettingsPassword()) {
            return std::nullopt;
        }
        return ScreenNumber::Settings;

    case Cmd::kStockAreaBack:
        return ScreenNumber::Start;

    case Cmd::kPickListBack:
        return ScreenNumber::StockArea;

    case Cmd::kPickListStart:
        if (!Run(MessageKind::PickLineAndQuantity)) {
            return std::nullopt;
        }
        return ScreenNumber::ConfirmPicking;

    case Cmd::kStartPicking:
        m_screens.StoreStockAreaSelection();
        if (!Run(MessageKind::PickList)) {
            return std::nullopt;
        }
        return ScreenNumber::PickList;

    case Cmd::kConfirmPickingBack:
        // A failed request keeps the operator at the line, which stays to be
        // worked. Once the overview is shown the line goes unconfirmed: the
        // next pick line answer starts a fresh line, so this one can never be
        // confirmed by mistake later.
        if (!Run(MessageKind::PickList)) {
            return std::nullopt;
        }
        m_afterOldScreen = [this] {
            if (m_doc.pickLineAnswer) {
                m_doc.pickLineAnswer->PickLine.reset();
            }
        };
        return ScreenNumber::PickList;

    case Cmd::kConfirmPickingSave:
        m_doc.confirmPickLine = true;
        m_screens.StorePickedQuantity();
        if (!Run(MessageKind::PickLineAndQuantity)) {
            return std::nullopt;
        }
        if (m_screens.IsPickListFinished()) {
            m_dialogs.PlayCue(Cue::Done);
            m_doc.outcomeKey = "msgPickListFinished";
            return ScreenNumber::StockArea;
        }
        m_dialogs.PlayCue(Cue::Accepted);
        m_screens.RefreshPickLine();
        return std::nullopt;

    case Cmd::kConfirmPickingInfo:
        m_screens.ShowPickLineInstructions();
        return std::nullopt;

    case Cmd::kConfirmPickingCancel:
        m_screens.CancelPicking();
        return std::nullopt;

    case Cmd::kStockCount:
        m_doc.moveMode = false;
        m_screens.StoreStockAreaSelection();
        return ScreenNumber::ScanLocation;

    case Cmd::kMoveStock:
        m_doc.moveMode = true;
        m_doc.enteredQuantity = -1;
        m_screens.StoreStockAreaSelection();
        return ScreenNumber::ScanLocation;

    case Cmd::kScanLocationBack:
        return ScreenNumber::StockArea;

    case Cmd::kScanLocationStart:
        if (!m_doc.moveMode) {
            if (!Run(MessageKind::CountLine)) {
                return std::nullopt;
            }
            m_doc.countFromPicking = false;
            m_doc.hrvo028Seen = false;
            return ScreenNumber::ConfirmCountedQuantity;
        }
        if (!Run(MessageKind::StockedItems)) {
            return std::nullopt;
        }
        m_doc.countFromPicking = false;
        // Every move starts with an empty quantity: one left by the move or
        // count before must not stand in the field, where a typed digit would
        // join it.
        m_doc.enteredQuantity = -1;
        return ChooseStockedItem();

    case Cmd::kConfirmCountedBack: {
        std::optional<ScreenNumber> next;
        if (!m_doc.moveMode) {
            next = BackToFlowStart();
        } else if (m_doc.stockedItems && !m_doc.stockedItems->MoveItemLines.empty()) {
            next = m_doc.stockedItems->MoveItemLines.size() == 1 ? BackToFlowStart()
                                                                 : ScreenNumber::SelectProduct;
        }
        m_doc.stockReservationPerGradeId = -1;
        return next;
    }

    case Cmd::kConfirmCountedSave:
        if (m_doc.moveMode) {
            return ScreenNumber::ScanUniqueItems;
        }
        if (!Run(MessageKind::StockCount)) {
            return std::nullopt;
        }
        NoteLocationCounted();
        // Without a count line there is no expected quantity to agree with,
        // so the items are scanned as for any differing count.
        if (m_doc.countLine && m_doc.enteredQuantity == m_doc.countLine->QTE) {
            m_doc.stockReservationPerGradeId = -1;
            return AfterCountedLine();
        }
        // The items are verified, and the stock corrected, line by line: the
        // items of a line counted before belong to another product and would
        // be sent with this line's correction.
        m_doc.acceptedUniqueItems.reset();
        return ScreenNumber::ScanUniqueItems;

    case Cmd::kCountFromPicking:
        if (!Run(MessageKind::CountLine)) {
            return std::nullopt;
        }
        m_doc.countFromPicking = true;
        m_doc.moveMode = false;
        m_doc.hrvo028Seen = false;
        StartAtPickLine();
        return ScreenNumber::ConfirmCountedQuantity;

    case Cmd::kMoveFromPicking:
        if (!Run(MessageKind::StockedItems)) {
            return std::nullopt;
        }
        m_doc.countFromPicking = true;
        m_doc.moveMode = true;
        // A quantity left by an earlier count must not stand in the move's
        // quantity field.
        m_doc.enteredQuantity = -1;
        StartAtPickLine();
        return ChooseStockedItem();

    case Cmd::kSelectProductStart:
        return StartSelectedMove();

    case Cmd::kScanUniqueItemsBack:
        if (!m_doc.moveMode) {
            if (NextCountLine() != CountLineOutcome::Line) {
                return BackToFlowStart();
            }
            return ScreenNumber::ConfirmCountedQuantity;
        }
        if (m_doc.enteredQuantity == -1) {
            return ScreenNumber::SelectProduct;
        }
        m_doc.enteredQuantity = -1;
        return ScreenNumber::ConfirmCountedQuantity;

    case Cmd::kScanUniqueItemsDone:
        if (m_doc.moveMode) {
            return ScreenNumber::SelectNewLocation;
        }
        {
            const std::optional<ScreenNumber> next = AfterCountedLine();
            if (next == ScreenNumber::ScanLocation) {
                m_doc.stockReservationPerGradeId = -1;
            }
            return next;
        }

    case Cmd::kSelectNewLocationBack:
        return ScreenNumber::ScanUniqueItems;

    case Cmd::kSelectNewLocationMove:
        if (!Run(MessageKind::MoveStock)) {
            return std::nullopt;
        }
        m_doc.enteredQuantity = -1;
        m_dialogs.PlayCue(Cue::Done);
        m_doc.outcomeKey = "msgMoveDone";
        return BackToFlowStart();

    case Cmd::kSelectProductBack:
        m_doc.stockReservationPerGradeId = -1;
        return BackToFlowStart();

    default:
        return std::nullopt;
    }
}

ScreenSwitch::CountLineOutcome ScreenSwitch::NextCountLine() {
    if (Run(MessageKind::CountLine)) {
        return CountLineOutcome::Line;
    }
    return m_doc.lastRefusalCode == wire::kFirstCountWarningCode ? CountLineOutcome::NoneLeft
                                                                 : CountLineOutcome::Failed;
}

std::optional<ScreenNumber> ScreenSwitch::AfterCountedLine() {
    switch (NextCountLine()) {
    case CountLineOutcome::Line:
        return ScreenNumber::ConfirmCountedQuantity;
    case CountLineOutcome::NoneLeft:
        m_dialogs.PlayCue(Cue::Done);
        m_doc.outcomeKey = "msgCountFinished";
        break;
    case CountLineOutcome::Failed:
        // The counted line went out, the next one did not come: the operator
        // has seen why, and scanning the location again goes on with the
        // lines not yet counted. Nothing here says the count is finished.
        break;
    }
    return BackToFlowStart();
}

void ScreenSwitch::NoteLocationCounted() {
    // A line that must be counted first may be picked once a count of its
    // location went out, and not before.
    if (!m_doc.countFromPicking || !m_doc.pickLineAnswer || !m_doc.pickLineAnswer->PickLine) {
        return;
    }
    PickLine& line = *m_doc.pickLineAnswer->PickLine;
    if (line.SLID == m_doc.currentLocationId) {
        line.FSC = 0;
    }
}

void ScreenSwitch::StartAtPickLine() {
    // As a visit of the scan location screen does for a count or move of its
    // own: the location is the pick line's (its id came with the line), and
    // no item accepted in an earlier count or move is sent again.
    m_doc.acceptedUniqueItems.reset();
    if (m_doc.pickLineAnswer && m_doc.pickLineAnswer->PickLine) {
        m_doc.sourceLocationCode = m_doc.pickLineAnswer->PickLine->SLUI;
    }
}

std::optional<ScreenNumber> ScreenSwitch::ChooseStockedItem() {
    if (!m_doc.stockedItems || m_doc.stockedItems->MoveItemLines.empty()) {
        // An empty location: the operator is told, rather than Start doing
        // nothing.
        m_dialogs.PlayCue(Cue::Refused);
        m_dialogs.ShowMessageBox(Translate(m_doc.language, "msgNothingToMove"),
                                 Translate(m_doc.language, "msgErrorTitle"), MessageIcon::None);
        return std::nullopt;
    }
    if (m_doc.stockedItems->MoveItemLines.size() > 1) {
        return ScreenNumber::SelectProduct;
    }
    // A single item is chosen as if the operator had picked it from the list.
    const MoveItemLine& item = m_doc.stockedItems->MoveItemLines.front();
    m_doc.selectedMoveItem = item;
    m_doc.stockReservationPerGradeId = item.SRG;
    if (item.QNU != 0) {
        return ScreenNumber::ConfirmCountedQuantity;
    }
    if (item.QUN != 0) {
        // Only unique items move: a quantity left from an earlier count or
        // move must not travel along as non-unique stock.
        m_doc.enteredQuantity = -1;
        return ScreenNumber::ScanUniqueItems;
    }
    return ScreenNumber::SelectProduct;
}

std::optional<ScreenNumber> ScreenSwitch::StartSelectedMove() {
    if (!m_doc.selectedMoveItem) {
        return std::nullopt;
    }
    const MoveItemLine& item = *m_doc.selectedMoveItem;
    if (item.QNU != 0) {
        // The quantity of the item chosen now, not of one chosen before.
        m_doc.enteredQuantity = -1;
        return ScreenNumber::ConfirmCountedQuantity;
    }
    if (static_cast<std::int64_t>(item.QUN) + item.QUM == 0) {
        m_dialogs.PlayCue(Cue::Refused);
        m_dialogs.ShowMessageBox(Translate(m_doc.language, "msgNoItemsCanBeMoved"),
                                 Translate(m_doc.language, "msgErrorTitle"), MessageIcon::None);
        m_doc.selectedMoveItem.reset();
        m_doc.stockReservationPerGradeId = -1;
        return std::nullopt;
    }
    m_doc.enteredQuantity = -1;
    return ScreenNumber::ScanUniqueItems;
}

bool ScreenSwitch::AskSettingsPassword() {
    const TranslationTable& language = m_doc.language;
    PasswordPrompt prompt;
    prompt.title = Translate(language, "titleEnterPassword");
    prompt.passwordLabel = Translate(language, "lblPassword");
    prompt.okText = Translate(language, "lblOK");
    prompt.cancelText = Translate(language, "lblCancel");
    prompt.wrongPasswordText =
        Translate(language, "msgErrPass") + " \n" + Translate(language, "msgTryAgain");
    prompt.wrongPasswordCaption = Translate(language, "lblPassword");
    // Without a way to check the password nothing opens the settings. A
    // damaged password file refuses every password; the operator is told how
    // to set it again rather than to try again.
    const std::string wrongPassword = prompt.wrongPasswordText;
    prompt.accepts = [this, &prompt, wrongPassword](std::string_view typed) {
        if (!m_passwordCheck) {
            return false;
        }
        const PasswordVerdict verdict = m_passwordCheck(typed);
        prompt.wrongPasswordText = verdict.kind() == PasswordVerdict::Kind::FileDamaged
                                       ? Translate(m_doc.language, "msgPasswordFileDamaged")
                                       : wrongPassword;
        return verdict.kind() == PasswordVerdict::Kind::Accepted;
    };
    return m_dialogs.AskPassword(prompt);
}

void ScreenSwitch::ChangeTo(ScreenNumber screen) {
    if (!m_screens.CreateScreen(screen)) {
        return;
    }
    m_screens.ApplySoftKeySet(ToIndex(screen));
    m_screens.ShowCreatedScreen();
    m_screens.DestroyOldScreen();
    if (m_afterOldScreen) {
        m_afterOldScreen();
    }
}

} // namespace harvo
