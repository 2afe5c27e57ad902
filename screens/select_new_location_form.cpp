/*
 * Shows the item being moved with its quantities and takes the location it is to go to. Enter runs
 * CheckTargetLocation, which has the location checked by a service message and gives the scan
 * field its verdict. The OK button follows that verdict: it is enabled by an accepted check and
 * disabled by a refusal or by the field's acceptanceLost signal, and Move tests both before it
 * sends the command.
 */
#include "screens/select_new_location_form.h"

#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/scan_field.h"
#include "screens/screen_frame.h"
#include "screens/stock_line_texts.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "shell/document/navigation_command.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

// Left, top, width and height in template units. The lowest place ends at 57 + 15 = 72, where the
// row with the two quantities begins, so a taller block would run into it.
constexpr ProductBlock::Places kProductPlaces{
    {4, 15, 131, 9}, {4, 25, 131, 10},  {3, 36, 30, 11}, {33, 36, 102, 12},
    {3, 46, 30, 12}, {33, 47, 102, 12}, {4, 57, 36, 15}, {41, 59, 94, 8}};

} // namespace

const DialogTemplate& CSelectNewLocationForm::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    using namespace TemplateFonts;
    static const DialogTemplate kTemplate{
        335, 136, 152,
        JoinControls({
            {{kTitleLabel, TitleLabel, "<Select New Location>", {1, 0, 135, 14}, kCentre}},
            ProductBlock::Controls(kProductPlaces, ProductBlock::Lines::WithRelatedTo),
            {
                {kNonUniqueCaption, Label, "Non-Unique", {4, 72, 51, 11}, kNone, kNormal18},
                {kNonUniqueQuantity, Label, "<NonUniqueQty>", {55, 71, 20, 11}, kNone, kBold18},
                {kUniqueCaption, Label, "Unique", {76, 72, 36, 11}, kNone, kNormal18},
                {kUniqueQuantity, Label, "<UniqueQty>", {113, 71, 22, 11}, kNone, kBold18},
                {kScanCaption, Label, "Scan Location", {3, 99, 102, 12}, kNone, kNormal14},
                {kScanField, Edit, "", {2, 111, 126, 14}, kBorder, kBold18},
                {kBackButton, IconButton, "", {4, 132, 21, 17}},
                {kOkButton, IconButton, "", {28, 132, 21, 17}},
                {kCancelButton, IconButton, "", {53, 132, 21, 17}},
                {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
            },
        })};
    return kTemplate;
}

CSelectNewLocationForm::CSelectNewLocationForm(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent), m_scanField(AddScanField(kScanField)) {
    // OK moves to the target the field shows and was accepted for: a new
    // scan, a typed change or the field emptied must be checked again first.
    connect(m_scanField, &CScanField::acceptanceLost, this, [this] { EnableOk(false); });
    SetButtonCommands({
        {kBackButton, [this] { Frame().SendCommand(NavigationCommand::kSelectNewLocationBack); }},
        {kOkButton, [this] { Move(); }},
        {kCancelButton, [this] { ClearScan(); }},
    });
}

// The scan field is exchanged with the labels, so a push to the controls also rewrites the field
// from m_scanned; that member must be current by then.
void CSelectNewLocationForm::DoDataExchange(CDataExchange& exchange) {
    m_product.Exchange(exchange);
    exchange.Text(kNonUniqueQuantity, m_nonUniqueQuantity);
    exchange.Text(kUniqueQuantity, m_uniqueQuantity);
    exchange.Text(kScanField, m_scanned);
}

void CSelectNewLocationForm::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    SetCaptions({{kTitleLabel, "lblSelectNewLocation"},
                 {kNonUniqueCaption, "lblNonUnique"},
                 {kUniqueCaption, "lblUnique"},
                 {kScanCaption, "lblScanLocation"}});
    m_product.ShowCaptions(*this, doc.language);

    LayoutBottomBar(
        {{kBackButton, Icons::kBack}, {kOkButton, Icons::kOk}, {kCancelButton, Icons::kCancel}});
    ApplyTitleStyle(*StyledControl(kTitleLabel));

    m_scanned.clear();
    ShowItem();

    // From here on every location answer is the target's.
    doc.scanTargetLocation = true;

    // No target has been checked yet, so the screen opens with OK disabled.
    EnableOk(false);
    UpdateData(DataDirection::ToControls);
    FocusInput(kScanField);
}

void CSelectNewLocationForm::ShowItem() {
    const CHarvoDoc& doc = Document();
    if (!doc.selectedMoveItem) {
        return;
    }
    m_product.SetTexts(TextsOfMoveItem(*doc.selectedMoveItem, std::string(), doc.language));
    // A quantity of -1, which the scan unique items screen leaves when it discards its items,
    // shows as 0; 4 shows as 4.
    m_nonUniqueQuantity = FormatInteger(doc.enteredQuantity == -1 ? 0 : doc.enteredQuantity);
    const std::size_t unique =
        doc.acceptedUniqueItems ? doc.acceptedUniqueItems->UniqueItemLines.size() : 0;
    m_uniqueQuantity = FormatInteger(static_cast<std::int64_t>(unique));
}

bool CSelectNewLocationForm::OnEnterKey(int focusedId) {
    if (focusedId == kScanField) {
        CheckTargetLocation();
    }
    return true;
}

bool CSelectNewLocationForm::OnArrowKey(int key, int) {
    return key == Qt::Key_Left || key == Qt::Key_Right;
}

// An empty field is ignored and sends nothing. Otherwise the code goes into the document before
// the service message runs, and the target's id is compared only after the message succeeded.
void CSelectNewLocationForm::CheckTargetLocation() {
    UpdateData(DataDirection::FromControls);
    if (m_scanned.empty()) {
        return;
    }
    CHarvoDoc& doc = Document();
    Frame().SetInputPanel(InputPanelRequest::Lower);
    doc.targetLocationCode = m_scanned;
    bool accepted = Frame().MessageRunner().RunServiceMessage(MessageKind::StockroomLocation,
                                                              CallMode::Normal, doc.warPath);
    // With the item at location id 17, a scan that also gives 17 is turned from accepted to
    // refused. The message box appears here because the service itself raised no objection.
    if (accepted && doc.targetLocationId == doc.currentLocationId) {
        // Stock cannot move to where it stands: refused here, before the
        // operator confirms a move the service would refuse.
        accepted = false;
        IScreenFrame& frame = Frame();
        frame.DialogHost().PlayCue(Cue::Refused);
        frame.DialogHost().ShowMessageBox(frame.Translate("HRVO041"),
                                          frame.Translate("msgErrorTitle"), MessageIcon::None);
    }
    if (!accepted) {
        // Pushed before Refuse, so the verdict is given for the text the field finally shows.
        UpdateData(DataDirection::ToControls);
        m_scanField->Refuse();
    } else {
        m_scanField->Accept();
    }
    // Needed on refusal too: when an accepted code is checked again unchanged and refused, the
    // text does not change, acceptanceLost is not emitted, and OK would stay enabled.
    EnableOk(accepted);
}

// The button keeps its normal image while disabled; only its window is.
void CSelectNewLocationForm::EnableOk(bool enabled) {
    Control(kOkButton)->setEnabled(enabled);
}

void CSelectNewLocationForm::Move() {
    // The button state and the field's verdict must agree, so a move cannot start from a value
    // that has changed since its check.
    if (Control(kOkButton)->isEnabled() && m_scanField->accepted()) {
        Frame().SendCommand(NavigationCommand::kSelectNewLocationMove);
    }
}

// OK is not touched here: emptying an accepted field makes it emit acceptanceLost, and the handler
// connected in the constructor disables the button.
void CSelectNewLocationForm::ClearScan() {
    m_scanned.clear();
    SetControlText(kScanField, m_scanned);
}

} // namespace harvo
