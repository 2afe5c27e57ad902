#include "screens/stockroom_location_view.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styled_control.h"
#include "screens/scan_field.h"
#include "screens/screen_frame.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "shell/document/navigation_command.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

const DialogTemplate& StockroomLocationTemplate() {
    using namespace ControlStyle;
    using V = CStockroomLocationView;
    static const DialogTemplate kTemplate{
        324,
        136,
        152,
        {
            {1007, ControlKind::TitleLabel, "<Select Stockroom Area>", {0, 0, 135, 12}, kCentre},
            {1124, ControlKind::Label, "Scan location", {1, 16, 94, 12}},
            {V::kScanField, ControlKind::Edit, "", {3, 28, 125, 14}, kBorder | kHScroll},
            {V::kBackButton, ControlKind::IconButton, "", {4, 129, 24, 20}},
            {V::kStartButton, ControlKind::IconButton, "", {32, 129, 24, 20}},
            {1056, ControlKind::StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

} // namespace

CStockroomLocationView::CStockroomLocationView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, StockroomLocationTemplate(), parent),
      m_scanField(new CScanField(frame, *ControlAs<QLineEdit>(kScanField))) {
    // Start belongs to the location the field shows: another code typed or
    // the field emptied must be checked before anything starts.
    connect(m_scanField, &CScanField::acceptanceLost, this, [this] { SetStartEnabled(false); });
}

void CStockroomLocationView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(1007, m_title);
    exchange.Text(1124, m_scanCaption);
    exchange.Text(kScanField, m_scanned);
}

void CStockroomLocationView::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    // The location scanned here is always the source; the new-location screen
    // sets the flag for its own scans.
    doc.scanTargetLocation = false;
    doc.acceptedUniqueItems.reset();

    // Count and move name their own job, so the operator sees which one runs.
    m_title = Translate(doc.language, doc.moveMode ? "lblMoveFromLocation" : "lblCountLocation");
    m_scanCaption = Translate(doc.language, "lblScanLocation");

    ApplyTitleStyle(*StyledControl(1007));
    ApplyPlainStyle(*StyledControl(1124), 14, FontWeight::Normal);
    ApplyPlainStyle(*StyledControl(kScanField), 18, FontWeight::Bold);

    IconButton(kBackButton)->LoadIcons(200, 201, 202);
    IconButton(kStartButton)->LoadIcons(194, 195, 196);
    LayoutBottomBar({kBackButton, kStartButton, 0, 0, 0, 0}, 1056);
    SetStartEnabled(false);

    m_scanField->Focus();
    UpdateData(DataDirection::ToControls);
}

void CStockroomLocationView::SetStartEnabled(bool enabled) {
    Control(kStartButton)->setEnabled(enabled);
}

bool CStockroomLocationView::StartEnabled() const {
    return Control(kStartButton)->isEnabled();
}

bool CStockroomLocationView::Start() {
    if (!StartEnabled() || !m_scanField->accepted()) {
        return false;
    }
    Frame().SendCommand(NavigationCommand::kScanLocationStart);
    return true;
}

bool CStockroomLocationView::OnCommand(unsigned command) {
    switch (command) {
    case kBackButton:
        Frame().SendCommand(NavigationCommand::kScanLocationBack);
        return true;
    case kStartButton:
        Start();
        return true;
    default:
        return false;
    }
}

bool CStockroomLocationView::HandlesCommand(unsigned command) const {
    return command == kBackButton || command == kStartButton;
}

bool CStockroomLocationView::PreTranslateKey(QKeyEvent& event) {
    // An accepted scan leaves the focus on Start. A further scan typed there
    // is a new location: it replaces the accepted one in the field and is
    // checked again, rather than being lost and its Enter starting at the
    // first location.
    const QString text = event.text();
    if (FocusedControlId() == kStartButton && !text.isEmpty() && text.at(0).isPrint()) {
        m_scanField->Focus();
        QCoreApplication::sendEvent(&m_scanField->edit(), &event);
        return true;
    }
    return CFormView::PreTranslateKey(event);
}

bool CStockroomLocationView::OnEnterKey(int focusedId) {
    if (focusedId == kScanField) {
        CheckScannedLocation();
    } else if (focusedId == kStartButton) {
        UpdateData(DataDirection::FromControls);
        Start();
    }
    return true;
}

bool CStockroomLocationView::OnArrowKey(int key, int) {
    if (key == Qt::Key_Left) {
        OnCommand(kBackButton);
        return true;
    }
    if (key == Qt::Key_Right) {
        return Start();
    }
    return false;
}

void CStockroomLocationView::CheckScannedLocation() {
    UpdateData(DataDirection::FromControls);
    if (m_scanned.empty()) {
        return;
    }
    CHarvoDoc& doc = Document();
    Frame().SetInputPanel(InputPanelRequest::Lower);
    doc.sourceLocationCode = m_scanned;
    if (!Frame().MessageRunner().RunServiceMessage(MessageKind::kStockroomLocation, false,
                                                   doc.warPath)) {
        SetStartEnabled(false);
        UpdateData(DataDirection::ToControls);
        m_scanField->Refuse();
        return;
    }
    m_scanField->Accept();
    SetStartEnabled(true);
    Control(kStartButton)->setFocus(Qt::OtherFocusReason);
}

void CStockroomLocationView::OnKeyboardChanged() {
    Frame().FitToKeyboard(*this);
}

} // namespace harvo
