/*
 * Takes unique item codes one at a time, has each looked up, and closes either a move's collection
 * or a stock count's verification. Edits pass IdEdited, which admits only letters and digits;
 * Enter runs CheckScannedCode, which turns away codes already accepted before LookUpScannedCode
 * asks the message runner. In a count, a refusal leads to AskToReduceCount, and AllScanned runs
 * the stock correction before leaving. UpdateData moves all the text members at once, so a member
 * must be set before it is pushed to the controls.
 */
#include "screens/scan_unique_items_form.h"

#include <exception>

#include <QColor>
#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/scan_field.h"
#include "screens/screen_frame.h"
#include "screens/stock_line_texts.h"
#include "shell/document/app_constants.h"
#include "shell/document/busy_scope.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "shell/document/navigation_command.h"
#include "shell/document/unique_item_lookup.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

// Each place is left, top, width and height in template units. The block fills the gap between its
// neighbours: the location text ends at 21 + 11 = 32 and the block starts at 33; its lowest place
// ends at 72 + 15 = 87, above the difference row at 89.
constexpr ProductBlock::Places kProductPlaces{{4, 33, 131, 9},   {4, 42, 131, 9}, {3, 52, 30, 11},
                                              {33, 52, 102, 11}, {3, 62, 30, 11}, {33, 62, 102, 11},
                                              {3, 72, 36, 15},   {41, 74, 94, 8}};

const QColor kLightBlue{206, 223, 239};

} // namespace

const DialogTemplate& CScanUniqueItemsForm::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    using namespace TemplateFonts;
    // Built on the first call and shared by later forms. The scanned count covers 109 to 128
    // across and 134 to 146 down, so it overlaps the status strip that starts at 116, 139.
    static const DialogTemplate kTemplate{
        323, 136, 152,
        JoinControls({
            {
                {kTitleLabel,
                 TitleLabel,
                 "<Scan Unique Items to Verify>",
                 {1, 0, 135, 12},
                 kCentre},
                {kLocationCaption, Label, "Location", {2, 11, 133, 8}, kNone, kNormal14},
                {kLocation, Label, "<Location>", {1, 21, 134, 11}, kCentre, kBold18},
            },
            ProductBlock::Controls(kProductPlaces, ProductBlock::Lines::WithRelatedTo),
            {
                {kDifferenceCaption, Label, "Difference", {50, 89, 47, 11}, kNone, kNormal18},
                {kDifference, Label, "<DiffQty>", {98, 89, 36, 11}, kNone, kBold18},
                {kIdCaption, Label, "Scan ID code", {3, 100, 102, 12}, kNone, kNormal14},
                {kIdField, Edit, "", {2, 112, 126, 14}, kBorder | kHScroll, kBold18},
                {kBackButton, IconButton, "", {4, 132, 21, 17}},
                {kOkButton, IconButton, "", {28, 132, 21, 17}},
                {kScannedCaption, Label, "Scanned", {71, 134, 40, 12}},
                {kScannedCount, Label, "<ScannedQty>", {109, 134, 19, 12}, kRight},
                {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
            },
        })};
    return kTemplate;
}

CScanUniqueItemsForm::CScanUniqueItemsForm(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent), m_scanField(AddScanField(kIdField)) {
    // Only the operator's edits are judged; the screen's own emptying is not.
    connect(ControlAs<QLineEdit>(kIdField), &QLineEdit::textEdited, this,
            &CScanUniqueItemsForm::IdEdited);
    SetButtonCommands({{kBackButton, [this] { Back(); }}, {kOkButton, [this] { AllScanned(); }}});
}

void CScanUniqueItemsForm::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(kLocation, m_location);
    m_product.Exchange(exchange);
    exchange.Text(kDifference, m_difference);
    exchange.Text(kIdField, m_scanned);
    exchange.Text(kScannedCount, m_scannedCount);
}

void CScanUniqueItemsForm::OnInitialUpdate() {
    const bool move = Document().moveMode;
    SetCaptions({{kTitleLabel, move ? "lblScanUniqueItemToMove" : "lblScanUniqueItemToVerify"},
                 {kLocationCaption, move ? "lblSourceLocation" : "lblCurrentLocation"},
                 {kDifferenceCaption, "lblDifference"},
                 {kIdCaption, "lblScanIDCode"},
                 {kScannedCaption, "lblScannedQty"}});
    m_product.ShowCaptions(*this, Document().language);
    ApplyTitleStyle(*StyledControl(kTitleLabel));
    for (const int id : {kScannedCaption, kScannedCount}) {
        ApplyColourStyle(*StyledControl(id), 18, kLightBlue, Qt::black, FontWeight::Bold);
    }

    LayoutBottomBar({{kBackButton, Icons::kBack}, {kOkButton, Icons::kOk}});
    // The scanned count stands in the bottom bar, over the status strip.
    Control(kScannedCaption)->raise();
    Control(kScannedCount)->raise();

    ShowRecord();
    // A move shows how many items are collected, a count how far the quantity is from the expected
    // one; the two pairs are never shown together.
    Control(kScannedCaption)->setVisible(move);
    Control(kScannedCount)->setVisible(move);
    Control(kDifferenceCaption)->setVisible(!move);
    Control(kDifference)->setVisible(!move);
    ShowScannedCount();

    FocusIdField();
    UpdateData(DataDirection::ToControls);
}

// Without a record for the current mode it returns early, and only the scanned code has been
// cleared.
void CScanUniqueItemsForm::ShowRecord() {
    const CHarvoDoc& doc = Document();
    m_scanned.clear();
    StockLineTexts texts;
    if (!doc.moveMode) {
        if (!doc.countLine) {
            return;
        }
        texts = TextsOfCountLine(*doc.countLine, doc.language);
        // Must be set before ShowDifference, which subtracts it. The quantity sent starts equal to
        // the entered one, so AllScanned sends the count again only after it was lowered.
        m_expectedQuantity = doc.countLine->QTE;
        m_quantitySent = doc.enteredQuantity;
        ShowDifference();
    } else {
        if (!doc.selectedMoveItem) {
            return;
        }
        texts = TextsOfMoveItem(*doc.selectedMoveItem, doc.sourceLocationCode, doc.language);
    }
    m_location = texts.location;
    m_product.SetTexts(texts);
}

// Negative when less was counted than expected: 3 against 5 gives -2, 7 against 5 gives 2. The
// subtraction runs in 64 bits, so two 32-bit quantities cannot overflow it.
void CScanUniqueItemsForm::ShowDifference() {
    m_difference =
        FormatInteger(static_cast<std::int64_t>(Document().enteredQuantity) - m_expectedQuantity);
}

void CScanUniqueItemsForm::ShowScannedCount() {
    const CHarvoDoc& doc = Document();
    const std::size_t accepted =
        doc.acceptedUniqueItems ? doc.acceptedUniqueItems->UniqueItemLines.size() : 0;
    m_scannedCount = FormatInteger(static_cast<std::int64_t>(accepted));
}

void CScanUniqueItemsForm::FocusIdField() {
    FocusInput(kIdField);
}

bool CScanUniqueItemsForm::Ask(const char* messageKey) {
    IScreenFrame& frame = Frame();
    // Each question's Yes lowers the count, ends it with the unscanned items
    // missing or discards the scanned ones: a scanner's Enter answers No.
    return frame.DialogHost().AskQuestion(frame.Translate(messageKey), frame.Translate("lblZEVHO"),
                                          frame.Translate("lblYes"), frame.Translate("lblNo"),
                                          QuestionDefault::No);
}

void CScanUniqueItemsForm::IdEdited(const QString& text) {
    auto* field = ControlAs<QLineEdit>(kIdField);
    const std::string typed = text.toStdString();
    m_scanned = KeepLettersAndDigits(typed);
    // Writing the text back does not call this slot again, because QLineEdit emits textEdited for
    // the user's edits only.
    SetControlText(kIdField, m_scanned);
    UpdateData(DataDirection::FromControls);
    // A shorter result means something was stripped: 12-4 becomes 124, 3 characters against 4. The
    // whole code is dropped, since the rest could pass for a different item.
    if (m_scanned.size() != typed.size()) {
        field->setCursorPosition(static_cast<int>(field->text().size()));
        IScreenFrame& frame = Frame();
        frame.DialogHost().PlayCue(Cue::Refused);
        frame.DialogHost().ShowMessageBox(frame.Translate("msgUniqueIDInRange"),
                                          frame.Translate("msgErrorTitle"), MessageIcon::None);
        m_scanned.clear();
        SetControlText(kIdField, m_scanned);
        // The code is gone, and the field says so.
        m_scanField->Refuse();
    }
    FocusIdField();
}

bool CScanUniqueItemsForm::OnEnterKey(int focusedId) {
    if (focusedId == kIdField) {
        CheckScannedCode();
    }
    return true;
}

bool CScanUniqueItemsForm::OnArrowKey(int key, int) {
    return key == Qt::Key_Left || key == Qt::Key_Right;
}

// Compares the code as a number with the accepted items. No list yet means nothing has been
// accepted.
bool CScanUniqueItemsForm::AlreadyAccepted() const {
    const CHarvoDoc& doc = Document();
    if (!doc.acceptedUniqueItems) {
        return false;
    }
    const std::int64_t code = TextToInt64(m_scanned);
    for (const UniqueItemLine& item : doc.acceptedUniqueItems->UniqueItemLines) {
        if (item.UCD == code) {
            return true;
        }
    }
    return false;
}

void CScanUniqueItemsForm::CheckScannedCode() {
    // The field may hold newer text than m_scanned, so it is read before the empty test and the
    // look-up.
    UpdateData(DataDirection::FromControls);
    if (m_scanned.empty()) {
        return;
    }
    Frame().SetInputPanel(InputPanelRequest::Lower);
    if (AlreadyAccepted()) {
        IScreenFrame& frame = Frame();
        frame.DialogHost().PlayCue(Cue::AlreadyScanned);
        frame.DialogHost().ShowMessageBox(frame.Translate("msgUniqueItemAlreadyAccepted"),
                                          frame.Translate("msgErrorTitle"), MessageIcon::None);
        m_scanField->Refuse();
        return;
    }
    switch (LookUpScannedCode()) {
    case UniqueItemVerdict::Accepted:
        // Emptied before Accept, so the verdict belongs to the empty text; emptying afterwards
        // would count as a change and take the acceptance back at once.
        m_scanned.clear();
        if (Document().moveMode) {
            ShowScannedCount();
        }
        UpdateData(DataDirection::ToControls);
        m_scanField->Accept();
        return;
    case UniqueItemVerdict::Failed:
        // Nothing is known of the item: the operator has seen why, and the
        // count stays as it is. The code stays selected, so Enter asks again
        // and a new scan replaces it.
        m_scanField->Reset();
        m_scanField->edit().selectAll();
        return;
    case UniqueItemVerdict::Refused:
        break;
    }
    // A move has no counted quantity to lower, so the refused code just stays in the field, marked
    // as refused.
    if (Document().moveMode) {
        UpdateData(DataDirection::ToControls);
        m_scanField->Refuse();
        return;
    }
    AskToReduceCount();
}

// With 7 counted and 5 expected, one Yes gives 6 and a difference of 1, the next gives 5 and 0,
// which leads on to AllScanned. With 3 against 5 the difference only grows, so the closing
// question comes when the quantity reaches 0. A No keeps the quantity and drops the code.
void CScanUniqueItemsForm::AskToReduceCount() {
    CHarvoDoc& doc = Document();
    if (Ask("msgReduceCountByOne")) {
        // Nothing is left to take off; going straight to the closing question keeps the quantity
        // from being lowered below zero.
        if (doc.enteredQuantity <= 0) {
            AllScanned();
        } else {
            // Lowered in the document only; AllScanned passes the new count to the server.
            --doc.enteredQuantity;
            ShowDifference();
            m_scanned.clear();
            UpdateData(DataDirection::ToControls);
            if (doc.enteredQuantity - m_expectedQuantity == 0 || doc.enteredQuantity == 0) {
                AllScanned();
            }
        }
    } else {
        m_scanned.clear();
    }
    UpdateData(DataDirection::ToControls);
    m_scanField->Refuse();
}

// Runs from the OK button and from AskToReduceCount. The question comes first, so a No changes
// neither the quantities nor the accepted items and sends nothing.
void CScanUniqueItemsForm::AllScanned() {
    if (!Ask("msgHaveAllUIBeenScanned")) {
        m_scanned.clear();
        UpdateData(DataDirection::ToControls);
        return;
    }
    CHarvoDoc& doc = Document();
    if (doc.moveMode) {
        Frame().SendCommand(NavigationCommand::kScanUniqueItemsDone);
        return;
    }
    // The server holds the count as first sent, and the correction sets the
    // stock from it: a lowered count that did not arrive would put the items
    // taken off back as pieces. The operator has seen why and can try again.
    if (doc.enteredQuantity != m_quantitySent) {
        if (!SendStockCountAgain()) {
            m_scanned.clear();
            UpdateData(DataDirection::ToControls);
            return;
        }
        // Remembered so that a retry after a failed correction does not repeat the count: with 7
        // sent and 6 entered, 6 goes out once and the next OK goes straight to the correction.
        m_quantitySent = doc.enteredQuantity;
    }
    const bool corrected = Frame().MessageRunner().RunServiceMessage(MessageKind::StockCorrection,
                                                                     CallMode::Normal, doc.warPath);
    m_scanned.clear();
    UpdateData(DataDirection::ToControls);
    // The screen is left only when the correction went through; otherwise it stays open for
    // another try.
    if (corrected) {
        Frame().SendCommand(NavigationCommand::kScanUniqueItemsDone);
    }
}

void CScanUniqueItemsForm::Back() {
    CHarvoDoc& doc = Document();
    // A count leaves at once, and so does a move with no accepted list and a quantity below 1. A
    // list, even an empty one, or a quantity of 1 or more brings the question first.
    if (!doc.moveMode || (!doc.acceptedUniqueItems && doc.enteredQuantity < 1)) {
        Frame().SendCommand(NavigationCommand::kScanUniqueItemsBack);
        return;
    }
    if (!Ask("msgNoItemsHaveBeenRegistered")) {
        m_scanned.clear();
        UpdateData(DataDirection::ToControls);
        return;
    }
    // Discarding comes before the command, so the screen switch finds the document already
    // settled.
    DiscardAcceptedItems();
    Frame().SendCommand(NavigationCommand::kScanUniqueItemsBack);
}

void CScanUniqueItemsForm::DiscardAcceptedItems() {
    CHarvoDoc& doc = Document();
    // Without accepted items a non-unique quantity stays, so the way back
    // leads to its entry rather than to the product selection.
    if (!doc.acceptedUniqueItems || doc.acceptedUniqueItems->UniqueItemLines.empty()) {
        return;
    }
    doc.acceptedUniqueItems.reset();
    // The quantity goes together with the items; CSelectNewLocationForm shows -1 as 0.
    doc.enteredQuantity = -1;
}

// A runner without the look-up interface and a thrown exception both end as Failed, each with a
// log entry. Failed must stay apart from Refused: in a count a refusal offers to lower the
// quantity, and a call that broke off says nothing about the item.
UniqueItemVerdict CScanUniqueItemsForm::LookUpScannedCode() {
    UpdateData(DataDirection::FromControls);
    CHarvoDoc& doc = Document();
    auto logFailure = [&](const char* what) {
        WriteActivityLog(doc.storageLocation,
                         std::string("Scan unique items on Scan Unique Screen.Error "
                                     "CallUniqueStockItemWebService") +
                             NarrowText(what));
    };
    auto* lookup = dynamic_cast<IUniqueItemLookup*>(&Frame().MessageRunner());
    if (lookup == nullptr) {
        logFailure("the message runner offers no unique item look-up");
        return UniqueItemVerdict::Failed;
    }
    try {
        // Lives in the try block only, so it ends on a normal return and also before the handler
        // logs an error.
        const BusyScope busy(Frame().DialogHost());
        return lookup->CallForItem(doc.warPath, m_scanned);
    } catch (const std::exception& error) {
        logFailure(error.what());
    }
    return UniqueItemVerdict::Failed;
}

// A thrown error is logged and becomes false, the same answer as a message that failed, so
// AllScanned holds back the correction in both cases with one check.
bool CScanUniqueItemsForm::SendStockCountAgain() {
    UpdateData(DataDirection::FromControls);
    CHarvoDoc& doc = Document();
    try {
        return Frame().MessageRunner().RunServiceMessage(MessageKind::StockCount, CallMode::Normal,
                                                         doc.warPath);
    } catch (const std::exception& error) {
        WriteActivityLog(doc.storageLocation, std::string("Stock count on Scan Unique Screen.Error "
                                                          "CallStockCountWebService") +
                                                  NarrowText(error.what()));
    }
    return false;
}

} // namespace harvo
