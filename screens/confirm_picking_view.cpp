/*
 * Leads the operator through one pick line: scan the location, enter the picked quantity, check it
 * with Enter, save it with a second Enter or the button. Each step unlocks the next: the quantity
 * field opens once the scan matches the line's location, and Save once the quantity has passed its
 * check. Editing the quantity or losing the accepted location takes those steps back. The texts
 * live in members that UpdateData copies to or from the controls, so a member has to be brought up
 * to date before it is judged. The pick line itself belongs to the document and is looked up
 * afresh through CurrentLine.
 */
#include "screens/confirm_picking_view.h"

#include <string>

#include <QKeyEvent>
#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/pick_line_instructions.h"
#include "screens/scan_field.h"
#include "screens/screen_frame.h"
#include "screens/stock_line_texts.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/document/screen_number.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"
#include "wire/service_constants.h"

namespace harvo {

namespace {

// A pick line is related to no stock: the block has no related-to lines here.
constexpr ProductBlock::Places kProductPlaces{{2, 62, 133, 12},
                                              {2, 75, 133, 13},
                                              {2, 87, 31, 13},
                                              {38, 87, 93, 13},
                                              {2, 100, 31, 13},
                                              {38, 100, 93, 13},
                                              {},
                                              {}};

// The screen's soft-key set.
constexpr int kSoftKeySet = ToIndex(ScreenNumber::ConfirmPicking);

// Removes blanks and line ends around a scanned text, which would otherwise make the comparison
// with the location fail.
QString Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed();
}

} // namespace

const DialogTemplate& ConfirmPickingView::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    using namespace TemplateFonts;
    // Built at the first call and kept, so the reference returned stays valid. The texts in it are
    // placeholders; OnInitialUpdate and RefreshPickLine put in the real ones.
    static const DialogTemplate kTemplate{
        322, 136, 152,
        JoinControls({
            {
                {kTitleLabel,
                 TitleLabel,
                 "<Customer No> <Customer Name>",
                 {0, 1, 135, 8},
                 kNoWordWrap},
                {kLocationCaption, Label, "Go to location", {2, 11, 125, 8}, kNone, kNormal14},
                {kLocation, Label, "<Location>", {0, 21, 135, 13}, kCentre, kBold18},
                {kScanCaption, Label, "Scan location", {2, 33, 94, 12}, kNone, kNormal14},
                {kScanField, Edit, "", {4, 45, 125, 14}, kBorder | kHScroll, kBold18},
            },
            ProductBlock::Controls(kProductPlaces, ProductBlock::Lines::WithoutRelatedTo),
            {
                {kQuantityToPickCaption,
                 Label,
                 "Pick Qty",
                 {2, 114, 34, 13},
                 kNoWordWrap,
                 kNormal14},
                {kQuantityToPick, Label, "Pick Qty", {38, 114, 25, 14}, kNone, kBold18},
                {kPickedCaption, Label, "Picked Qty", {65, 115, 40, 13}, kNone, kNormal14},
                {kQuantityField,
                 Edit,
                 "",
                 {106, 113, 28, 14},
                 kBorder | kHScroll | kNumber,
                 kBold18},
                {kBackButton, IconButton, "", {3, 132, 21, 17}},
                {kSaveButton, IconButton, "", {25, 132, 21, 17}},
                {kCancelButton, IconButton, "", {47, 132, 21, 17}},
                {kInfoButton, IconButton, "", {69, 132, 21, 17}},
                {kCountButton, IconButton, "", {91, 132, 21, 17}},
                {kMoveButton, IconButton, "", {113, 132, 21, 17}},
                {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
            },
        })};
    return kTemplate;
}

ConfirmPickingView::ConfirmPickingView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent), m_scanField(AddScanField(kScanField)),
      m_quantityField(
          AddScanField(kQuantityField, CScanField::Marking::Plain, CScanField::Content::Digits)) {
    // textChanged also fires when code changes the text, not only on typing, so the clear and
    // setText calls in this class arrive in QuantityEdited as well.
    connect(QuantityField(), &QLineEdit::textChanged, this, [this] { QuantityEdited(); });
    connect(m_scanField, &CScanField::acceptanceLost, this,
            &ConfirmPickingView::LocationNoLongerAccepted);
    // Makes a button handler that sends one fixed command; the command is copied into the handler,
    // as the parameter is gone by the time the button is pressed.
    const auto send = [this](unsigned command) {
        return [this, command] { Frame().SendCommand(command); };
    };
    // Cancel and info are dealt with on this screen; the other buttons send a command through the
    // frame.
    SetButtonCommands({
        {kBackButton, send(NavigationCommand::kConfirmPickingBack)},
        {kSaveButton, send(NavigationCommand::kConfirmPickingSave)},
        {kCancelButton, [this] { CancelPicking(); }},
        {kInfoButton, [this] { ShowPickLineInstructions(); }},
        {kCountButton, send(NavigationCommand::kCountFromPicking)},
        {kMoveButton, send(NavigationCommand::kMoveFromPicking)},
    });
}

QLineEdit* ConfirmPickingView::ScanField() const {
    return ControlAs<QLineEdit>(kScanField);
}

QLineEdit* ConfirmPickingView::QuantityField() const {
    return ControlAs<QLineEdit>(kQuantityField);
}

// Serves both directions, so it must name every member that is shown or read back. Reading from
// the controls overwrites the members: a value cleared only in its member would return with the
// next read.
void ConfirmPickingView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(kTitleLabel, m_title);
    exchange.Text(kLocation, m_location);
    exchange.Text(kScanField, m_scanned);
    m_product.Exchange(exchange);
    exchange.Text(kQuantityToPick, m_quantityToPick);
    exchange.Text(kQuantityField, m_picked);
}

void ConfirmPickingView::OnInitialUpdate() {
    SetCaptions({{kLocationCaption, "lblGoToLocation"},
                 {kScanCaption, "lblScanLocation"},
                 {kQuantityToPickCaption, "lblPickQty"},
                 {kPickedCaption, "lblPicked"}});
    m_product.ShowCaptions(*this, Document().language);

    LayoutBottomBar({{kBackButton, Icons::kBack},
                     {kSaveButton, Icons::kOk},
                     {kCancelButton, Icons::kCancel},
                     {kInfoButton, Icons::kInfo},
                     {kCountButton, Icons::kCount},
                     {kMoveButton, Icons::kMove}});
    ApplyTitleStyle(*StyledControl(kTitleLabel));

    RefreshPickLine();
    // RefreshPickLine has just cleared the scan, so count and move start disabled until a location
    // is accepted.
    if (m_scanned.empty()) {
        SetCountAndMoveEnabled(false);
    }
    UpdateData(DataDirection::ToControls);
}

// Keeps the flag, the button and the soft key in step. OnCommand and the second Enter rely on the
// flag, so Save should be switched only through here.
void ConfirmPickingView::SetSaveEnabled(bool enabled) {
    m_saveEnabled = enabled;
    Document().SetSoftKeyEnabled(enabled, IconButton(kSaveButton), kSoftKeySet, kSaveSoftKey);
}

void ConfirmPickingView::SetInfoEnabled(bool enabled) {
    Document().SetSoftKeyEnabled(enabled, IconButton(kInfoButton), kSoftKeySet, kInfoSoftKey);
}

void ConfirmPickingView::SetCountAndMoveEnabled(bool enabled) {
    // As plain windows: these two keep their normal icons when disabled.
    Control(kCountButton)->setEnabled(enabled);
    Control(kMoveButton)->setEnabled(enabled);
}

// Puts the entry back to its start: no scan, no quantity, Save off and the focus on the scan
// field. The members are emptied before UpdateData, which then empties the controls.
void ConfirmPickingView::CancelPicking() {
    m_scanned.clear();
    m_picked.clear();
    SetSaveEnabled(false);
    QuantityField()->setEnabled(false);
    UpdateData(DataDirection::ToControls);
    m_scanField->Reset();
    FocusInput(kScanField);
}

// Runs when the scan field gives up its accepted state. A quantity belongs to the location it was
// entered for, so it is dropped and locked until a location is accepted again. The scanned text is
// left alone.
void ConfirmPickingView::LocationNoLongerAccepted() {
    m_picked.clear();
    QuantityField()->clear();
    QuantityField()->setEnabled(false);
    SetSaveEnabled(false);
    SetCountAndMoveEnabled(false);
}

// Shows the document's current pick line, after dropping whatever was entered for the one before.
void ConfirmPickingView::RefreshPickLine() {
    CancelPicking();
    CHarvoDoc& doc = Document();
    const PickLine* current = CurrentLine();
    if (current == nullptr) {
        // Nothing to explain without a line: an empty instruction dialog would
        // only stand in the operator's way.
        SetInfoEnabled(false);
        UpdateData(DataDirection::ToControls);
        return;
    }
    const PickLine& line = *current;
    m_title = PickLineCustomerText(line, doc.language);
    m_location = line.SLUI;
    // The last text is empty because this screen has no related-to lines.
    m_product.SetTexts(StockLineTexts{line.SLUI, line.PC, line.PCD, line.SC + " " + line.SCD,
                                      line.GC + " " + line.GD, std::string()});
    m_quantityToPick = FormatInteger(line.QTP);
    SetSaveEnabled(false);
    const bool info = HasInstructions(line);
    SetInfoEnabled(info);
    // Comes before the instructions, so the new line is already on the screen when their dialog
    // opens.
    UpdateData(DataDirection::ToControls);
    if (info) {
        ShowPickLineInstructions();
    }
}

// Gives null while there is no answer or the answer has no line. The document owns the line, so
// the pointer should not be kept across an exchange that may replace it. It is not const, since
// StorePickedQuantity writes through it.
PickLine* ConfirmPickingView::CurrentLine() const {
    const CHarvoDoc& doc = Document();
    return doc.pickLineAnswer ? doc.pickLineAnswer->PickLine.get() : nullptr;
}

void ConfirmPickingView::ShowPickLineInstructions() {
    const PickLine* line = CurrentLine();
    if (line == nullptr) {
        return;
    }
    const CHarvoDoc& doc = Document();
    Frame().DialogHost().ShowInstructions(PickLineInstructionsText(*line, doc.language),
                                          PickLineInstructionsCaption(*line, doc.language),
                                          Translate(doc.language, "lblOK"));
}

// Judges the member, so the caller must have read the controls first. Case and surrounding blanks
// of the scan do not count: " a-01" matches "A-01". Without a line nothing matches.
bool ConfirmPickingView::LocationMatches() const {
    const PickLine* line = CurrentLine();
    if (line == nullptr) {
        return false;
    }
    return Trimmed(m_scanned).compare(QString::fromStdString(line->SLUI), Qt::CaseInsensitive) == 0;
}

// Ends in one of three ways: the code is refused, the location has to be counted first, or the
// scan is accepted and the quantity field opens. Enter on an empty field does nothing.
void ConfirmPickingView::EnterOnScanField() {
    UpdateData(DataDirection::FromControls);
    if (m_scanned.empty()) {
        return;
    }
    Frame().SetInputPanel(InputPanelRequest::Lower);
    if (!LocationMatches()) {
        // The refused code stays in the red field, selected, as on the scan
        // location screen: the operator sees what was scanned, and the next
        // scan replaces it. The refusal is judged here, not by the service, so
        // the screen sounds it.
        Frame().DialogHost().PlayCue(Cue::Refused);
        // A quantity from an earlier scan must not survive a refused one.
        m_picked.clear();
        SetSaveEnabled(false);
        QuantityField()->setEnabled(false);
        UpdateData(DataDirection::ToControls);
        m_scanField->Refuse();
        return;
    }
    // The line cannot be null here, because LocationMatches has already returned false without
    // one. This branch leaves before Accept, so the quantity field is not opened.
    if (CurrentLine()->FSC == 1) {
        const CHarvoDoc& doc = Document();
        Frame().DialogHost().ShowMessageBox(
            Translate(doc.language, "msgLocationMustBeCountedFirst"),
            Translate(doc.language, "lblZEVHO"), MessageIcon::Information);
        // The box has only OK: the count of the location follows. The line
        // keeps asking until a count of the location went out (the switch
        // then clears FSC), so backing out of the count picks nothing.
        UpdateData(DataDirection::ToControls);
        Frame().SendCommand(NavigationCommand::kCountFromPicking);
        return;
    }
    m_scanField->Accept();
    QuantityField()->setEnabled(true);
    FocusInput(kQuantityField);
    // Count and move are offered only while no quantity has been entered; the quantity check
    // disables them again.
    if (m_picked.empty()) {
        SetCountAndMoveEnabled(true);
    }
}

// Works in two steps: the first Enter checks the quantity and enables Save, the second one saves.
// With 10 to pick, 10 passes at once, 7 passes after a question, and 12 is refused with a message
// and an emptied field.
void ConfirmPickingView::EnterOnQuantityField() {
    UpdateData(DataDirection::FromControls);
    if (m_picked.empty()) {
        return;
    }
    if (m_saveEnabled) {
        // The second Enter confirms what the first one checked.
        Frame().SendCommand(NavigationCommand::kConfirmPickingSave);
        return;
    }
    const PickLine* line = CurrentLine();
    // Without a line there is nothing to compare with, and the quantity is refused like one that
    // is too large.
    if (line != nullptr && TextToInt(m_picked) <= line->QTP) {
        // Zero is below any positive quantity to pick, so it too is asked about as a short pick.
        if (TextToInt(m_picked) < line->QTP && !ConfirmShortPick()) {
            return;
        }
        SetSaveEnabled(true);
        m_quantityField->Accept();
        // From here the quantity is to be saved, so the ways out to count and move are closed.
        SetCountAndMoveEnabled(false);
        return;
    }
    const CHarvoDoc& doc = Document();
    Frame().DialogHost().PlayCue(Cue::Refused);
    Frame().DialogHost().ShowMessageBox(Translate(doc.language, "msgQtyInRange"),
                                        Translate(doc.language, "msgErrorTitle"),
                                        MessageIcon::None);
    SetSaveEnabled(false);
    // Entering the field empties it, also when it kept the focus under the box.
    m_picked.clear();
    QuantityField()->clear();
    FocusInput(kQuantityField);
}

bool ConfirmPickingView::ConfirmShortPick() {
    // Less than the line asks for finishes the line short, and with the last
    // line the list: the operator confirms that once, at the check. The
    // second Enter then saves without asking again. A scanner's Enter answers
    // No: finishing a line short is a decision, not a keystroke.
    IScreenFrame& frame = Frame();
    if (frame.DialogHost().AskQuestion(frame.Translate("msgConfirmShortPick"),
                                       frame.Translate("lblZEVHO"), frame.Translate("lblYes"),
                                       frame.Translate("lblNo"), QuestionDefault::No)) {
        return true;
    }
    // Both the member and the field are emptied, so the next Enter cannot check the declined
    // quantity again. Save was still disabled when the question came and stays so.
    m_picked.clear();
    QuantityField()->clear();
    FocusInput(kQuantityField);
    return false;
}

void ConfirmPickingView::QuantityEdited() {
    // The setText below fires textChanged at once and would enter this method a second time; the
    // flag turns that inner call away, and the outer one finishes the work.
    if (m_cleaningQuantity) {
        return;
    }
    QLineEdit& field = *QuantityField();
    const std::string typed = field.text().toStdString();
    const std::string cleaned = CleanIntegerInput(typed, MinusSign::NotAllowed);
    // The text is set only if cleaning changed it, because setText moves the cursor to the end and
    // would disturb typing in the middle.
    if (cleaned != typed) {
        m_cleaningQuantity = true;
        field.setText(QString::fromStdString(cleaned));
        m_cleaningQuantity = false;
    }
    // Brings the member in line with the field. If 5 has been checked and the operator makes it
    // 50, the flag below goes off and the next Enter checks 50 instead of saving it.
    UpdateData(DataDirection::FromControls);
    // A changed quantity must pass the check of Enter again.
    SetSaveEnabled(false);
}

// Writes the quantity into the document's own pick line. It does no check of its own; the range
// was judged by Enter on the quantity field.
void ConfirmPickingView::StorePickedQuantity() {
    PickLine* line = CurrentLine();
    if (line == nullptr) {
        return;
    }
    UpdateData(DataDirection::FromControls);
    line->QtyPicked = TextToInt(m_picked);
}

// The status is compared as text, so it must be spelled exactly as the constant prints, without
// leading zeros. Without an answer the list does not count as finished.
bool ConfirmPickingView::IsPickListFinished() {
    const CHarvoDoc& doc = Document();
    return doc.pickLineAnswer &&
           doc.pickLineAnswer->StatusCode == std::to_string(wire::kPickListFinished);
}

bool ConfirmPickingView::OnCommand(unsigned command) {
    if (command == NavigationCommand::kConfirmPickingSave) {
        // Only a quantity that passed the check of Enter is confirmed, however
        // the save is asked for (button, soft key or Enter); the frame sends
        // the ones let through.
        return !m_saveEnabled;
    }
    return CFormView::OnCommand(command);
}

bool ConfirmPickingView::OnEnterKey(int focusedId) {
    if (focusedId == kScanField) {
        EnterOnScanField();
    } else if (focusedId == kQuantityField) {
        EnterOnQuantityField();
    }
    // Enter counts as handled wherever the focus is, also when neither field had it.
    return true;
}

bool ConfirmPickingView::OnArrowKey(int key, int) {
    return LeftArrowPresses(kBackButton, key);
}

} // namespace harvo
