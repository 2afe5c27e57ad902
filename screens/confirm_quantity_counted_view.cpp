#include "screens/confirm_quantity_counted_view.h"

#include <cstdint>

#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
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

constexpr ProductBlock::Places kProductPlaces{
    {4, 32, 131, 10}, {4, 42, 131, 12},  {3, 54, 30, 13}, {33, 54, 102, 13},
    {3, 65, 30, 13},  {33, 65, 102, 13}, {3, 78, 37, 18}, {42, 77, 90, 12}};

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

const DialogTemplate& CConfirmQuantityCountedView::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    using namespace TemplateFonts;
    static const DialogTemplate kTemplate{
        325, 136, 152,
        JoinControls({
            {
                {kTitleLabel, TitleLabel, "<Confirm Counted Qty>", {1, 0, 135, 12}, kCentre},
                {kLocationCaption, Label, "Location", {3, 11, 132, 11}, kNone, kNormal14},
                {kLocation, Label, "<Location>", {1, 20, 134, 12}, kCentre, kBold18},
            },
            ProductBlock::Controls(kProductPlaces, ProductBlock::Lines::WithRelatedTo),
            {
                {kSystemQuantityCaption, Label, "System Qty", {3, 96, 68, 12}, kNone, kNormal14},
                {kSystemQuantity, Label, "System Qty", {73, 96, 40, 12}, kNone, kBold18},
                {kQuantityCaption, Label, "Counted Qty", {3, 111, 68, 12}, kNone, kNormal14},
                {kQuantityField, Edit, "", {73, 110, 44, 14}, kBorder | kHScroll, kBold18},
                {kBackButton, IconButton, "", {4, 132, 21, 17}},
                {kSaveButton, IconButton, "", {28, 132, 21, 17}},
                {kCancelButton, IconButton, "", {52, 132, 21, 17}},
                {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
            },
        })};
    return kTemplate;
}

CConfirmQuantityCountedView::CConfirmQuantityCountedView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent),
      m_quantityField(
          AddScanField(kQuantityField, CScanField::Marking::Plain, CScanField::Content::Digits)) {
    // Edits by the operator (typed, scanned or pasted) only: the screen's own
    // changes of the text must not count as a new quantity.
    connect(ControlAs<QLineEdit>(kQuantityField), &QLineEdit::textEdited, this,
            &CConfirmQuantityCountedView::QuantityEdited);
    // Whatever empties or changes a checked quantity (a tap into the field
    // among them) takes the save back.
    connect(m_quantityField, &CScanField::acceptanceLost, this, [this] { SetSaveEnabled(false); });
    SetButtonCommands({{kBackButton, [this] { Back(); }},
                       {kSaveButton, [this] { Save(); }},
                       {kCancelButton, [this] { Cancel(); }}});
}

void CConfirmQuantityCountedView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(kLocation, m_location);
    m_product.Exchange(exchange);
    exchange.Text(kSystemQuantity, m_systemQuantity);
    exchange.Text(kQuantityField, m_quantity);
}

void CConfirmQuantityCountedView::OnInitialUpdate() {
    ShowCaptions();
    ApplyTitleStyle(*StyledControl(kTitleLabel));
    LayoutBottomBar(
        {{kBackButton, Icons::kBack}, {kSaveButton, Icons::kOk}, {kCancelButton, Icons::kCancel}});

    Cancel();
    ShowRecord();
    FocusQuantity();
    UpdateData(DataDirection::ToControls);
}

void CConfirmQuantityCountedView::ShowCaptions() {
    const bool move = Document().moveMode;
    SetCaptions({{kTitleLabel, move ? "lblConfirmQtyNonUnique" : "lblConfirmCountedQty"},
                 {kLocationCaption, move ? "lblSourceLocation" : "lblCurrentLocation"},
                 {kSystemQuantityCaption, "lblSystemQty"},
                 {kQuantityCaption, move ? "lblMoveQty" : "lblCountedQty"}});
    m_product.ShowCaptions(*this, Document().language);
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
    m_product.SetTexts(texts);
}

void CConfirmQuantityCountedView::SetSaveEnabled(bool enabled) {
    Document().SetSoftKeyEnabled(enabled, IconButton(kSaveButton),
                                 ToIndex(ScreenNumber::ConfirmCountedQuantity), kSaveSoftKey);
}

bool CConfirmQuantityCountedView::SaveEnabled() const {
    return IconButton(kSaveButton)->isEnabled();
}

void CConfirmQuantityCountedView::FocusQuantity() {
    FocusInput(kQuantityField);
}

void CConfirmQuantityCountedView::ShowError(const char* key) {
    Frame().DialogHost().PlayCue(Cue::Refused);
    Frame().DialogHost().ShowMessageBox(Frame().Translate(key), Frame().Translate("msgErrorTitle"),
                                        MessageIcon::None);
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
            // The refused quantity goes, as on the pick screen: a digit typed
            // next must not join it. Entering the field empties it too, but
            // the field may have kept the focus under the box.
            m_quantity.clear();
            SetControlText(kQuantityField, m_quantity);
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
        SetControlText(kQuantityField, m_quantity);
    } else {
        ShowError("msgCountedQtyInRange");
        m_quantity.clear();
        // The scan is gone, and the field says so.
        m_quantityField->MarkRefused();
    }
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
    return LeftArrowPresses(kBackButton, key);
}

} // namespace harvo
