#include "screens/select_new_location_form.h"

#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styled_control.h"
#include "screens/scan_field.h"
#include "screens/screen_frame.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "shell/document/navigation_command.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

const DialogTemplate& SelectNewLocationTemplate() {
    using namespace ControlStyle;
    using F = CSelectNewLocationForm;
    static const DialogTemplate kTemplate{
        335,
        136,
        152,
        {
            {1007, ControlKind::TitleLabel, "<Select New Location>", {1, 0, 135, 14}, kCentre},
            {1171, ControlKind::Label, "<Product Code>", {4, 15, 131, 9}},
            {1172, ControlKind::Label, "<Product Description>", {4, 25, 131, 10}},
            {1129, ControlKind::Label, "Size", {3, 36, 30, 11}},
            {1130, ControlKind::Label, "<Size description>", {33, 36, 102, 12}},
            {1173, ControlKind::Label, "Grade", {3, 46, 30, 12}},
            {1132, ControlKind::Label, "<Grade Code Description>", {33, 47, 102, 12}},
            {1177, ControlKind::Label, "Related to", {4, 57, 36, 15}},
            {1174, ControlKind::Label, "<CustomerNo>", {41, 59, 94, 8}},
            {1213, ControlKind::Label, "Non-Unique", {4, 72, 51, 11}},
            {1214, ControlKind::Label, "<NonUniqueQty>", {55, 71, 20, 11}},
            {1183, ControlKind::Label, "Unique", {76, 72, 36, 11}},
            {1191, ControlKind::Label, "<UniqueQty>", {113, 71, 22, 11}},
            {1180, ControlKind::Label, "Scan Location", {3, 99, 102, 12}},
            {F::kScanField, ControlKind::Edit, "", {2, 111, 126, 14}, kBorder},
            {F::kBackButton, ControlKind::IconButton, "", {4, 132, 21, 17}},
            {F::kOkButton, ControlKind::IconButton, "", {28, 132, 21, 17}},
            {F::kCancelButton, ControlKind::IconButton, "", {53, 132, 21, 17}},
            {1056, ControlKind::StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

// Labels in the order of their fonts: height and weight.
struct LabelFont {
    int id;
    int height;
    FontWeight weight;
};

constexpr LabelFont kLabelFonts[] = {
    {1171, 14, FontWeight::Bold},   {1172, 14, FontWeight::Bold},
    {1129, 14, FontWeight::Normal}, {1130, 14, FontWeight::Bold},
    {1173, 14, FontWeight::Normal}, {1132, 14, FontWeight::Bold},
    {1177, 14, FontWeight::Normal}, {1174, 14, FontWeight::Bold},
    {1213, 18, FontWeight::Normal}, {1214, 18, FontWeight::Bold},
    {1183, 18, FontWeight::Normal}, {1191, 18, FontWeight::Bold},
    {1180, 14, FontWeight::Normal}, {CSelectNewLocationForm::kScanField, 18, FontWeight::Bold},
};

} // namespace

CSelectNewLocationForm::CSelectNewLocationForm(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, SelectNewLocationTemplate(), parent),
      m_scanField(new CScanField(frame, *ControlAs<QLineEdit>(kScanField))) {
    // OK moves to the target the field shows and was accepted for: a new
    // scan, a typed change or the field emptied must be checked again first.
    connect(m_scanField, &CScanField::acceptanceLost, this, [this] { EnableOk(false); });
}

void CSelectNewLocationForm::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(1007, m_title);
    exchange.Text(1171, m_productCode);
    exchange.Text(1172, m_productDescription);
    exchange.Text(1129, m_sizeCaption);
    exchange.Text(1130, m_size);
    exchange.Text(1173, m_gradeCaption);
    exchange.Text(1132, m_grade);
    exchange.Text(1177, m_relatedToCaption);
    exchange.Text(1174, m_relatedTo);
    exchange.Text(1213, m_nonUniqueCaption);
    exchange.Text(1214, m_nonUniqueQuantity);
    exchange.Text(1183, m_uniqueCaption);
    exchange.Text(1191, m_uniqueQuantity);
    exchange.Text(1180, m_scanLocationCaption);
    exchange.Text(kScanField, m_scanned);
}

void CSelectNewLocationForm::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    m_title = Translate(doc.language, "lblSelectNewLocation");
    m_sizeCaption = Translate(doc.language, "lblSize");
    m_gradeCaption = Translate(doc.language, "lblGrade");
    m_relatedToCaption = Translate(doc.language, "lblRelatedTo");
    m_nonUniqueCaption = Translate(doc.language, "lblNonUnique");
    m_uniqueCaption = Translate(doc.language, "lblUnique");
    m_scanLocationCaption = Translate(doc.language, "lblScanLocation");

    IconButton(kBackButton)->LoadIcons(200, 201, 202);
    IconButton(kOkButton)->LoadIcons(210, 211, 212);
    IconButton(kCancelButton)->LoadIcons(246, 207, 208);
    LayoutBottomBar({kBackButton, kOkButton, kCancelButton, 0, 0, 0}, 1056);
    ApplyTitleStyle(*StyledControl(1007));
    for (const LabelFont& label : kLabelFonts) {
        ApplyPlainStyle(*StyledControl(label.id), label.height, label.weight);
    }

    m_scanned.clear();
    ShowItem();

    // From here on every location answer is the target's.
    doc.scanTargetLocation = true;

    EnableOk(false);
    UpdateData(DataDirection::ToControls);
    m_scanField->Focus();
}

void CSelectNewLocationForm::ShowItem() {
    const CHarvoDoc& doc = Document();
    if (!doc.selectedMoveItem) {
        return;
    }
    const MoveItemLine& item = *doc.selectedMoveItem;
    m_productCode = item.PC;
    m_productDescription = item.PCD;
    m_size = item.SC + " " + item.SCD;
    m_grade = item.GC + " " + item.GD;
    m_relatedTo =
        item.CNO != 0 ? FormatInteger(item.CNO) : Translate(doc.language, "lblGeneralStock");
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

void CSelectNewLocationForm::CheckTargetLocation() {
    UpdateData(DataDirection::FromControls);
    if (m_scanned.empty()) {
        return;
    }
    CHarvoDoc& doc = Document();
    Frame().SetInputPanel(InputPanelRequest::Lower);
    doc.targetLocationCode = m_scanned;
    const bool accepted = Frame().MessageRunner().RunServiceMessage(MessageKind::kStockroomLocation,
                                                                    false, doc.warPath);
    if (!accepted) {
        UpdateData(DataDirection::ToControls);
        m_scanField->Refuse();
    } else {
        m_scanField->Accept();
    }
    EnableOk(accepted);
}

// The button keeps its normal image while disabled; only its window is.
void CSelectNewLocationForm::EnableOk(bool enabled) {
    Control(kOkButton)->setEnabled(enabled);
}

bool CSelectNewLocationForm::OnCommand(unsigned command) {
    switch (command) {
    case kBackButton:
        Frame().SendCommand(NavigationCommand::kSelectNewLocationBack);
        return true;
    case kOkButton:
        if (Control(kOkButton)->isEnabled() && m_scanField->accepted()) {
            Frame().SendCommand(NavigationCommand::kSelectNewLocationMove);
        }
        return true;
    case kCancelButton:
        m_scanned.clear();
        SetControlText(kScanField, m_scanned);
        return true;
    default:
        return false;
    }
}

bool CSelectNewLocationForm::HandlesCommand(unsigned command) const {
    return command == kBackButton || command == kOkButton || command == kCancelButton;
}

void CSelectNewLocationForm::OnKeyboardChanged() {
    Frame().FitToKeyboard(*this);
}

} // namespace harvo
