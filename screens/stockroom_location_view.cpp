#include "screens/stockroom_location_view.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/scan_field.h"
#include "screens/screen_frame.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "shell/document/navigation_command.h"
#include "storage/translation_table.h"

namespace harvo {

const DialogTemplate& CStockroomLocationView::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    static const DialogTemplate kTemplate{
        324,
        136,
        152,
        {
            {kTitleLabel, TitleLabel, "<Select Stockroom Area>", {0, 0, 135, 12}, kCentre},
            {kScanCaption,
             Label,
             "Scan location",
             {1, 16, 94, 12},
             kNone,
             TemplateFonts::kNormal14},
            {kScanField, Edit, "", {3, 28, 125, 14}, kBorder | kHScroll, TemplateFonts::kBold18},
            {kBackButton, IconButton, "", {4, 129, 24, 20}},
            {kStartButton, IconButton, "", {32, 129, 24, 20}},
            {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

CStockroomLocationView::CStockroomLocationView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent), m_scanField(AddScanField(kScanField)) {
    // Start belongs to the location the field shows: another code typed or
    // the field emptied must be checked before anything starts.
    connect(m_scanField, &CScanField::acceptanceLost, this, [this] { SetStartEnabled(false); });
    SetButtonCommands({
        {kBackButton, [this] { Frame().SendCommand(NavigationCommand::kScanLocationBack); }},
        {kStartButton, [this] { Start(); }},
    });
}

void CStockroomLocationView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(kScanField, m_scanned);
}

void CStockroomLocationView::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    // The location scanned here is always the source; the new-location screen
    // sets the flag for its own scans.
    doc.scanTargetLocation = false;
    doc.acceptedUniqueItems.reset();

    // Count and move name their own job, so the operator sees which one runs.
    SetCaptions({{kTitleLabel, doc.moveMode ? "lblMoveFromLocation" : "lblCountLocation"},
                 {kScanCaption, "lblScanLocation"}});
    ApplyTitleStyle(*StyledControl(kTitleLabel));

    LayoutBottomBar({{kBackButton, Icons::kBack}, {kStartButton, Icons::kStart}});
    SetStartEnabled(false);

    FocusInput(kScanField);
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

bool CStockroomLocationView::PreTranslateKey(QKeyEvent& event) {
    // An accepted scan leaves the focus on Start. A further scan typed there
    // is a new location: it replaces the accepted one in the field and is
    // checked again, rather than being lost and its Enter starting at the
    // first location.
    const QString text = event.text();
    if (FocusedControlId() == kStartButton && !text.isEmpty() && text.at(0).isPrint()) {
        FocusInput(kScanField);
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
    if (!Frame().MessageRunner().RunServiceMessage(MessageKind::StockroomLocation, CallMode::Normal,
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

} // namespace harvo
