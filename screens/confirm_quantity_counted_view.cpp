#include "screens/confirm_quantity_counted_view.h"

#include <cstdint>

#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styled_control.h"
#include "screens/scan_field.h"
#include "screens/screen_frame.h"
#include "screens/stock_line_texts.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/document/screen_number.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

using V = CConfirmQuantityCountedView;

const DialogTemplate& ConfirmQuantityCountedTemplate() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        325,
        136,
        152,
        {
            {1007, ControlKind::TitleLabel, "<Confirm Counted Qty>", {1, 0, 135, 12}, kCentre},
            {1176, ControlKind::Label, "Location", {3, 11, 132, 11}},
            {1175, ControlKind::Label, "<Location>", {1, 20, 134, 12}, kCentre},
            {1171, ControlKind::Label, "<Product Code>", {4, 32, 131, 10}},
            {1172, ControlKind::Label, "<Product Description>", {4, 42, 131, 12}},
            {1129, ControlKind::Label, "Size", {3, 54, 30, 13}},
            {1130, ControlKind::Label, "<Size description>", {33, 54, 102, 13}},
            {1173, ControlKind::Label, "Grade", {3, 65, 30, 13}},
            {1132, ControlKind::Label, "<Grade Code Description>", {33, 65, 102, 13}},
            {1177, ControlKind::Label, "Related to", {3, 78, 37, 18}},
            {1174, ControlKind::Label, "<CustomerNo>", {42, 77, 90, 12}},
            {1194, ControlKind::Label, "System Qty", {3, 96, 68, 12}},
            {1195, ControlKind::Label, "System Qty", {73, 96, 40, 12}},
            {1196, ControlKind::Label, "Counted Qty", {3, 111, 68, 12}},
            {V::kQuantityField, ControlKind::Edit, "", {73, 110, 44, 14}, kBorder | kHScroll},
            {V::kBackButton, ControlKind::IconButton, "", {4, 132, 21, 17}},
            {V::kSaveButton, ControlKind::IconButton, "", {28, 132, 21, 17}},
            {V::kCancelButton, ControlKind::IconButton, "", {52, 132, 21, 17}},
            {1056, ControlKind::StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

struct LabelFont {
    int id;
    int height;
    FontWeight weight;
};

constexpr LabelFont kLabelFonts[] = {
    {1176, 14, FontWeight::Normal}, {1175, 18, FontWeight::Bold},
    {1171, 14, FontWeight::Bold},   {1172, 14, FontWeight::Bold},
    {1129, 14, FontWeight::Normal}, {1130, 14, FontWeight::Bold},
    {1173, 14, FontWeight::Normal}, {1132, 14, FontWeight::Bold},
    {1177, 14, FontWeight::Normal}, {1174, 14, FontWeight::Bold},
    {1194, 14, FontWeight::Normal}, {1195, 18, FontWeight::Bold},
    {1196, 14, FontWeight::Normal}, {V::kQuantityField, 18, FontWeight::Bold},
};

// Index of "miSave" in the soft-key set of this screen.
constexpr int kSaveSoftKey = 1;

// One pass of the integer filter removes only the first kind of character that
// does not belong; a pasted text can hold several kinds, so it runs until
// nothing more goes. Each pass removes at least one character, and the text is
// shorter than seven characters here.
std::string DigitsOnly(std::string text) {
    while (true) {
        std::string cleaned = CleanIntegerInput(text, MinusSign::NotAllowed);
        if (cleaned == text) {
            return cleaned;
        }
        text = std::move(cleaned);
    }
}

} // namespace

CConfirmQuantityCountedView::CConfirmQuantityCountedView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, ConfirmQuantityCountedTemplate(), parent),
      m_quantityField(new CScanField(frame, *ControlAs<QLineEdit>(kQuantityField),
                                     CScanField::Marking::Plain)) {
    // Edits by the operator (typed, scanned or pasted) only: the screen's own
    // changes of the text must not count as a new quantity.
    connect(ControlAs<QLineEdit>(kQuantityField), &QLineEdit::textEdited, this,
            &CConfirmQuantityCountedView::QuantityEdited);
    // Whatever empties or changes a checked quantity (a tap into the field
    // among them) takes the save back.
    connect(m_quantityField, &CScanField::acceptanceLost, this, [this] { SetSaveEnabled(false); });
}

void CConfirmQuantityCountedView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(1007, m_title);
    exchange.Text(1176, m_locationCaption);
    exchange.Text(1175, m_location);
    exchange.Text(1171, m_productCode);
    exchange.Text(1172, m_productDescription);
    exchange.Text(1129, m_sizeCaption);
    exchange.Text(1130, m_size);
    exchange.Text(1173, m_gradeCaption);
    exchange.Text(1132, m_grade);
    exchange.Text(1177, m_relatedToCaption);
    exchange.Text(1174, m_relatedTo);
    exchange.Text(1194, m_systemQuantityCaption);
    exchange.Text(1195, m_systemQuantity);
    exchange.Text(1196, m_quantityCaption);
    exchange.Text(kQuantityField, m_quantity);
}

void CConfirmQuantityCountedView::OnInitialUpdate() {
    LoadLabels();
    ApplyTitleStyle(*StyledControl(1007));
    for (const LabelFont& label : kLabelFonts) {
        ApplyPlainStyle(*StyledControl(label.id), label.height, label.weight);
    }

    IconButton(kBackButton)->LoadIcons(200, 201, 202);
    IconButton(kSaveButton)->LoadIcons(210, 211, 212);
    IconButton(kCancelButton)->LoadIcons(246, 207, 208);
    LayoutBottomBar({kBackButton, kSaveButton, kCancelButton, 0, 0, 0}, 1056);

    Cancel();
    ShowRecord();
    FocusQuantity();
    UpdateData(DataDirection::ToControls);
}

void CConfirmQuantityCountedView::LoadLabels() {
    const CHarvoDoc& doc = Document();
    const TranslationTable& language = doc.language;
    const bool move = doc.moveMode;
    m_title = Translate(language, move ? "lblConfirmQtyNonUnique" : "lblConfirmCountedQty");
    m_locationCaption = Translate(language, move ? "lblSourceLocation" : "lblCurrentLocation");
    m_sizeCaption = Translate(language, "lblSize");
    m_gradeCaption = Translate(language, "lblGrade");
    m_relatedToCaption = Translate(language, "lblRelatedTo");
    m_systemQuantityCaption = Translate(language, "lblSystemQty");
    m_quantityCaption = Translate(language, move ? "lblMoveQty" : "lblCountedQty");
}

void CConfirmQuantityCountedView::ShowRecord() {
    const CHarvoDoc& doc = Document();
    StockLineTexts texts;
    if (!doc.moveMode) {
        if (!doc.countLine) {
            return;
        }
        texts = TextsOfCountLine(*doc.countLine, doc.language);
        m_systemQuantity = FormatInteger(doc.countLine->QTE);
    } else {
        if (!doc.selectedMoveItem) {
            return;
        }
        texts = TextsOfMoveItem(*doc.selectedMoveItem, doc.sourceLocationCode, doc.language);
        m_systemQuantity = FormatInteger(doc.selectedMoveItem->QNU);
        if (doc.enteredQuantity != -1) {
            m_quantity = FormatInteger(doc.enteredQuantity);
        }
    }
    m_location = texts.location;
    m_productCode = texts.productCode;
    m_productDescription = texts.productDescription;
    m_size = texts.size;
    m_grade = texts.grade;
    m_relatedTo = texts.relatedTo;
}

void CConfirmQuantityCountedView::SetSaveEnabled(bool enabled) {
    Document().SetSoftKeyEnabled(enabled, IconButton(kSaveButton),
                                 ToIndex(ScreenNumber::ConfirmCountedQuantity), kSaveSoftKey);
}

bool CConfirmQuantityCountedView::SaveEnabled() const {
    return IconButton(kSaveButton)->isEnabled();
}

void CConfirmQuantityCountedView::FocusQuantity() {
    m_quantityField->Focus();
}

void CConfirmQuantityCountedView::ShowError(const char* key) {
    Frame().DialogHost().PlayCue(Cue::Refused);
    Frame().DialogHost().ShowMessageBox(Frame().Translate(key), Frame().Translate("msgErrorTitle"),
                                        MessageIcon::None);
}

bool CConfirmQuantityCountedView::OnCommand(unsigned command) {
    switch (command) {
    case kBackButton:
        Back();
        return true;
    case kSaveButton:
        Save();
        return true;
    case kCancelButton:
        Cancel();
        return true;
    default:
        return false;
    }
}

bool CConfirmQuantityCountedView::HandlesCommand(unsigned command) const {
    return command == kBackButton || command == kSaveButton || command == kCancelButton;
}

void CConfirmQuantityCountedView::Back() {
    // Leaving the count shows the server's "no more lines" the next time.
    Document().hrvo028Seen = true;
    Frame().SendCommand(NavigationCommand::kConfirmCountedBack);
}

void CConfirmQuantityCountedView::Save() {
    // The second Enter, the save button and the soft key all come here: a
    // quantity goes out only after the check of the first Enter, and in a
    // move never above what the location holds.
    if (!SaveEnabled() || m_quantity.empty()) {
        return;
    }
    const CHarvoDoc& doc = Document();
    if (doc.moveMode) {
        const std::int64_t available = doc.selectedMoveItem ? doc.selectedMoveItem->QNU : 0;
        if (TextToInt64(m_quantity) > available) {
            ShowError("msgQtyMoveGreaterThatSystem");
            SetSaveEnabled(false);
            FocusQuantity();
            return;
        }
    }
    Document().enteredQuantity = static_cast<std::int32_t>(TextToInt64(m_quantity));
    Frame().SendCommand(NavigationCommand::kConfirmCountedSave);
}

void CConfirmQuantityCountedView::Cancel() {
    m_quantity.clear();
    SetSaveEnabled(false);
    FocusQuantity();
    UpdateData(DataDirection::ToControls);
}

void CConfirmQuantityCountedView::QuantityEdited(const QString& text) {
    if (text.size() <= kMaxQuantityLength) {
        m_quantity = DigitsOnly(text.toStdString());
    } else {
        ShowError("msgCountedQtyInRange");
        m_quantity.clear();
    }
    SetControlText(kQuantityField, m_quantity);
    UpdateData(DataDirection::FromControls);
    SetSaveEnabled(false);
}

bool CConfirmQuantityCountedView::OnEnterKey(int focusedId) {
    if (focusedId != kQuantityField || m_quantity.empty()) {
        return true;
    }
    if (SaveEnabled()) {
        Save();
        return true;
    }
    UpdateData(DataDirection::FromControls);
    if (ControlText(kQuantityField).size() <= static_cast<std::size_t>(kMaxQuantityLength)) {
        SetSaveEnabled(true);
        m_quantityField->Accept();
        return true;
    }
    ShowError("msgCountedQtyInRange");
    SetSaveEnabled(false);
    FocusQuantity();
    return true;
}

bool CConfirmQuantityCountedView::OnArrowKey(int key, int) {
    if (key == Qt::Key_Left) {
        Back();
        return true;
    }
    return key == Qt::Key_Right;
}

void CConfirmQuantityCountedView::OnKeyboardChanged() {
    Frame().FitToKeyboard(*this);
}

} // namespace harvo
