#include "screens/confirm_picking_view.h"

#include <string>

#include <QKeyEvent>
#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styled_control.h"
#include "screens/pick_line_instructions.h"
#include "screens/scan_field.h"
#include "screens/screen_frame.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"
#include "wire/service_constants.h"

namespace harvo {

namespace {

const DialogTemplate& ConfirmPickingTemplate() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        322,
        136,
        152,
        {
            {1007,
             ControlKind::TitleLabel,
             "<Customer No> <Customer Name>",
             {0, 1, 135, 8},
             kNoWordWrap},
            {1174, ControlKind::Label, "Go to location", {2, 11, 125, 8}},
            {1175, ControlKind::Label, "<Location>", {0, 21, 135, 13}, kCentre},
            {1124, ControlKind::Label, "Scan location", {2, 33, 94, 12}},
            {1151, ControlKind::Edit, "", {4, 45, 125, 14}, kBorder | kHScroll},
            {1171, ControlKind::Label, "<Product Code>", {2, 62, 133, 12}},
            {1172, ControlKind::Label, "<Product Description>", {2, 75, 133, 13}},
            {1129, ControlKind::Label, "Size", {2, 87, 31, 13}},
            {1130, ControlKind::Label, "<Size description>", {38, 87, 93, 13}},
            {1173, ControlKind::Label, "Grade", {2, 100, 31, 13}},
            {1132, ControlKind::Label, "<Grade Code Description>", {38, 100, 93, 13}},
            {1133, ControlKind::Label, "Pick Qty", {2, 114, 34, 13}, kNoWordWrap},
            {1135, ControlKind::Label, "Pick Qty", {38, 114, 25, 14}},
            {1134, ControlKind::Label, "Picked Qty", {65, 115, 40, 13}},
            {1170, ControlKind::Edit, "", {106, 113, 28, 14}, kBorder | kHScroll | kNumber},
            {1166, ControlKind::IconButton, "", {3, 132, 21, 17}},
            {1167, ControlKind::IconButton, "", {25, 132, 21, 17}},
            {1168, ControlKind::IconButton, "", {47, 132, 21, 17}},
            {1169, ControlKind::IconButton, "", {69, 132, 21, 17}},
            {1176, ControlKind::IconButton, "", {91, 132, 21, 17}},
            {1178, ControlKind::IconButton, "", {113, 132, 21, 17}},
            {1056, ControlKind::StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

// Positions of the save and info items in the screen's soft-key set.
constexpr int kSoftKeySet = 4;
constexpr int kSaveItem = 1;
constexpr int kInfoItem = 3;

QString Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed();
}

} // namespace

ConfirmPickingView::ConfirmPickingView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, ConfirmPickingTemplate(), parent),
      m_scanField(new CScanField(frame, *ScanField())),
      m_quantityField(new CScanField(frame, *QuantityField(), CScanField::Marking::Plain)) {
    connect(QuantityField(), &QLineEdit::textChanged, this, [this] { QuantityEdited(); });
    connect(m_scanField, &CScanField::acceptanceLost, this,
            &ConfirmPickingView::LocationNoLongerAccepted);
}

QLineEdit* ConfirmPickingView::ScanField() const {
    return ControlAs<QLineEdit>(kScanField);
}

QLineEdit* ConfirmPickingView::QuantityField() const {
    return ControlAs<QLineEdit>(kQuantityField);
}

void ConfirmPickingView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(1007, m_title);
    exchange.Text(1174, m_goToCaption);
    exchange.Text(1175, m_location);
    exchange.Text(1124, m_scanCaption);
    exchange.Text(kScanField, m_scanned);
    exchange.Text(1171, m_productCode);
    exchange.Text(1172, m_productDescription);
    exchange.Text(1129, m_sizeCaption);
    exchange.Text(1130, m_size);
    exchange.Text(1173, m_gradeCaption);
    exchange.Text(1132, m_grade);
    exchange.Text(1133, m_pickQtyCaption);
    exchange.Text(1135, m_quantityToPick);
    exchange.Text(1134, m_pickedCaption);
    exchange.Text(kQuantityField, m_picked);
}

void ConfirmPickingView::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    m_goToCaption = Translate(doc.language, "lblGoToLocation");
    m_scanCaption = Translate(doc.language, "lblScanLocation");
    m_sizeCaption = Translate(doc.language, "lblSize");
    m_gradeCaption = Translate(doc.language, "lblGrade");
    m_pickQtyCaption = Translate(doc.language, "lblPickQty");
    m_pickedCaption = Translate(doc.language, "lblPicked");

    IconButton(kBackButton)->LoadIcons(200, 201, 202);
    IconButton(kSaveButton)->LoadIcons(210, 211, 212);
    IconButton(kCancelButton)->LoadIcons(246, 207, 208);
    IconButton(kInfoButton)->LoadIcons(312, 280, 279);
    IconButton(kCountButton)->LoadIcons(329, 331, 330);
    IconButton(kMoveButton)->LoadIcons(332, 334, 333);
    LayoutBottomBar(
        {kBackButton, kSaveButton, kCancelButton, kInfoButton, kCountButton, kMoveButton}, 1056);

    ApplyTitleStyle(*StyledControl(1007));
    for (const int id : {1174, 1124, 1129, 1173, 1133, 1134}) {
        ApplyPlainStyle(*StyledControl(id), 14, FontWeight::Normal);
    }
    for (const int id : {1171, 1172, 1130, 1132}) {
        ApplyPlainStyle(*StyledControl(id), 14, FontWeight::Bold);
    }
    for (const int id : {1175, 1135, kScanField, kQuantityField}) {
        ApplyPlainStyle(*StyledControl(id), 18, FontWeight::Bold);
    }

    RefreshPickLine();
    if (m_scanned.empty()) {
        SetCountAndMoveEnabled(false);
    }
    UpdateData(DataDirection::ToControls);
}

void ConfirmPickingView::SetSaveEnabled(bool enabled) {
    m_saveEnabled = enabled;
    Document().SetSoftKeyEnabled(enabled, IconButton(kSaveButton), kSoftKeySet, kSaveItem);
}

void ConfirmPickingView::SetInfoEnabled(bool enabled) {
    Document().SetSoftKeyEnabled(enabled, IconButton(kInfoButton), kSoftKeySet, kInfoItem);
}

void ConfirmPickingView::SetCountAndMoveEnabled(bool enabled) {
    // As plain windows: these two keep their normal icons when disabled.
    Control(kCountButton)->setEnabled(enabled);
    Control(kMoveButton)->setEnabled(enabled);
}

void ConfirmPickingView::CancelPicking() {
    m_scanned.clear();
    m_picked.clear();
    SetSaveEnabled(false);
    QuantityField()->setEnabled(false);
    UpdateData(DataDirection::ToControls);
    m_scanField->Reset();
    m_scanField->Focus();
}

void ConfirmPickingView::LocationNoLongerAccepted() {
    m_picked.clear();
    QuantityField()->clear();
    QuantityField()->setEnabled(false);
    SetSaveEnabled(false);
    SetCountAndMoveEnabled(false);
}

void ConfirmPickingView::RefreshPickLine() {
    CancelPicking();
    CHarvoDoc& doc = Document();
    m_line = doc.pickLineAnswer ? doc.pickLineAnswer->PickLine.get() : nullptr;
    if (m_line == nullptr) {
        // Nothing to explain without a line: an empty instruction dialog would
        // only stand in the operator's way.
        SetInfoEnabled(false);
        UpdateData(DataDirection::ToControls);
        return;
    }
    const PickLine& line = *m_line;
    m_title = PickLineCustomerText(line, doc.language);
    m_location = line.SLUI;
    m_productCode = line.PC;
    m_productDescription = line.PCD;
    m_size = line.SC + " " + line.SCD;
    m_grade = line.GC + " " + line.GD;
    m_quantityToPick = FormatInteger(line.QTP);
    SetSaveEnabled(false);
    const bool info = HasInstructions(line);
    SetInfoEnabled(info);
    UpdateData(DataDirection::ToControls);
    if (info) {
        ShowPickLineInstructions();
    }
}

void ConfirmPickingView::ShowPickLineInstructions() {
    if (m_line == nullptr) {
        return;
    }
    const CHarvoDoc& doc = Document();
    Frame().DialogHost().ShowInstructions(PickLineInstructionsText(*m_line, doc.language),
                                          PickLineInstructionsCaption(*m_line, doc.language),
                                          Translate(doc.language, "lblOK"));
}

bool ConfirmPickingView::LocationMatches() const {
    if (m_line == nullptr) {
        return false;
    }
    return Trimmed(m_scanned).compare(QString::fromStdString(m_line->SLUI), Qt::CaseInsensitive) ==
           0;
}

void ConfirmPickingView::EnterOnScanField() {
    UpdateData(DataDirection::FromControls);
    if (m_scanned.empty()) {
        return;
    }
    Frame().SetInputPanel(InputPanelRequest::Lower);
    if (!LocationMatches()) {
        // The refused code stays in the red field, selected, as on the scan
        // location screen: the operator sees what was scanned, and the next
        // scan replaces it.
        m_picked.clear();
        SetSaveEnabled(false);
        QuantityField()->setEnabled(false);
        UpdateData(DataDirection::ToControls);
        m_scanField->Refuse();
        return;
    }
    if (m_line->FSC == 1) {
        const CHarvoDoc& doc = Document();
        Frame().DialogHost().ShowMessageBox(
            Translate(doc.language, "msgLocationMustBeCountedFirst"),
            Translate(doc.language, "lblZEVHO"), MessageIcon::Information);
        // The box has only OK: the count of the location follows, and the line
        // asks no more when the operator comes back to it.
        m_line->FSC = 0;
        UpdateData(DataDirection::ToControls);
        Frame().SendCommand(NavigationCommand::kCountFromPicking);
        return;
    }
    m_scanField->Accept();
    QuantityField()->setEnabled(true);
    m_quantityField->Focus();
    if (m_picked.empty()) {
        SetCountAndMoveEnabled(true);
    }
}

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
    if (m_line != nullptr && TextToInt(m_picked) <= m_line->QTP) {
        SetSaveEnabled(true);
        m_quantityField->Accept();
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
    m_quantityField->Focus();
}

void ConfirmPickingView::QuantityEdited() {
    if (m_cleaningQuantity) {
        return;
    }
    QLineEdit& field = *QuantityField();
    const std::string typed = field.text().toStdString();
    const std::string cleaned = CleanIntegerInput(typed, MinusSign::NotAllowed);
    if (cleaned != typed) {
        m_cleaningQuantity = true;
        field.setText(QString::fromStdString(cleaned));
        m_cleaningQuantity = false;
    }
    UpdateData(DataDirection::FromControls);
    // A changed quantity must pass the check of Enter again.
    SetSaveEnabled(false);
}

void ConfirmPickingView::StorePickedQuantity() {
    if (m_line == nullptr) {
        return;
    }
    UpdateData(DataDirection::FromControls);
    m_line->QtyPicked = TextToInt(m_picked);
}

bool ConfirmPickingView::IsPickListFinished() {
    const CHarvoDoc& doc = Document();
    return doc.pickLineAnswer &&
           doc.pickLineAnswer->StatusCode == std::to_string(wire::kPickListFinished);
}

bool ConfirmPickingView::OnCommand(unsigned command) {
    switch (command) {
    case kBackButton:
        Frame().SendCommand(NavigationCommand::kConfirmPickingBack);
        return true;
    case kSaveButton:
        Frame().SendCommand(NavigationCommand::kConfirmPickingSave);
        return true;
    case NavigationCommand::kConfirmPickingSave:
        // Only a quantity that passed the check of Enter is confirmed, however
        // the save is asked for (button, soft key or Enter); the frame sends
        // the ones let through.
        return !m_saveEnabled;
    case kCancelButton:
        CancelPicking();
        return true;
    case kInfoButton:
        ShowPickLineInstructions();
        return true;
    case kCountButton:
        Frame().SendCommand(NavigationCommand::kCountFromPicking);
        return true;
    case kMoveButton:
        Frame().SendCommand(NavigationCommand::kMoveFromPicking);
        return true;
    default:
        return false;
    }
}

bool ConfirmPickingView::HandlesCommand(unsigned command) const {
    switch (command) {
    case kBackButton:
    case kSaveButton:
    case kCancelButton:
    case kInfoButton:
    case kCountButton:
    case kMoveButton:
        return true;
    default:
        return false;
    }
}

bool ConfirmPickingView::OnEnterKey(int focusedId) {
    if (focusedId == kScanField) {
        EnterOnScanField();
    } else if (focusedId == kQuantityField) {
        EnterOnQuantityField();
    }
    return true;
}

bool ConfirmPickingView::OnArrowKey(int key, int) {
    switch (key) {
    case Qt::Key_Left:
        OnCommand(kBackButton);
        return true;
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

void ConfirmPickingView::OnKeyboardChanged() {
    Frame().FitToKeyboard(*this);
}

} // namespace harvo
