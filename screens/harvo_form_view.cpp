#include "screens/harvo_form_view.h"

#include <exception>
#include <optional>

#include <QLabel>
#include <QMenu>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styled_control.h"
#include "screens/screen_frame.h"
#include "shell/document/app_constants.h"
#include "shell/document/busy_scope.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/load_device_language.h"
#include "shell/document/load_device_settings.h"
#include "shell/document/navigation_command.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

const DialogTemplate& StartTemplate() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        130,
        136,
        152,
        {
            {1007, ControlKind::TitleLabel, "Start Screen", {0, 0, 135, 12}, kCentre},
            {1086, ControlKind::Picture, ":/images/banner.svg", {2, 9, 95, 19}},
            {1017, ControlKind::StaticText, "Version:", {0, 38, 29, 8}},
            {1003, ControlKind::Label, "<Version>", {33, 38, 51, 8}},
            {1018, ControlKind::StaticText, "Licensed To:", {0, 49, 71, 8}},
            {1005, ControlKind::StaticText, "<Plant Name>", {8, 61, 118, 8}},
            {1004, ControlKind::StaticText, "<Plant Address>", {8, 71, 120, 8}},
            {1006, ControlKind::StaticText, "<Plant City>", {8, 81, 118, 8}},
            {1009, ControlKind::StaticText, "Licensed By:", {0, 93, 53, 8}},
            {-1, ControlKind::Picture, ":/images/logo.svg", {12, 106, 74, 14}},
            {1002, ControlKind::IconButton, "", {1, 128, 28, 24}},
            {1001, ControlKind::IconButton, "", {31, 128, 28, 24}},
            {1056, ControlKind::StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

} // namespace

CHarvoFormView::CHarvoFormView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, StartTemplate(), parent) {}

void CHarvoFormView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(1007, m_title);
    exchange.Text(1017, m_versionCaption);
    exchange.Text(1003, m_version);
    exchange.Text(1018, m_licensedTo);
    exchange.Text(1005, m_plantName);
    exchange.Text(1004, m_plantAddress);
    exchange.Text(1006, m_plantCity);
    exchange.Text(1009, m_licensedBy);
}

void CHarvoFormView::OnInitialUpdate() {
    ApplyPlainStyle(*StyledControl(1003), 14, FontWeight::Bold);
}

void CHarvoFormView::OnActivateView() {
    CHarvoDoc& doc = Document();
    BusyScope busy(Frame().DialogHost());

    Control(1086)->setGeometry(1, Frame().TitleHeight(), Frame().ScreenWidth() - 2, 46);
    IconButton(kSettingsButton)->LoadIcons(191, 192, 193);
    IconButton(kStartButton)->LoadIcons(194, 195, 196);
    LayoutBottomBar({kSettingsButton, kStartButton, 0, 0, 0, 0}, kStatusStrip);

    ShowPlantDetails();

    // The settings come first: the translation file's name takes their language.
    LoadDeviceSettings(doc);
    const std::optional<LanguageGap> gap = LoadDeviceLanguage(doc);
    Frame().LabelMenuBar();

    m_title = Translate(doc.language, "lblTitleStartScreen");
    m_versionCaption = Translate(doc.language, "lblVersion");
    m_licensedTo = Translate(doc.language, "lblLicensTo");
    m_licensedBy = Translate(doc.language, "lblLicensBy");
    UpdateData(DataDirection::ToControls);

    ApplyTitleStyle(*StyledControl(1007));
    if (gap) {
        ShowLanguageNote(*gap);
    }
    Frame().SetInputPanel(InputPanelRequest::Lower);

    // The start screen reaches the settings through its own button only, so its
    // Action menu keeps "miStart" alone.
    QMenu* actions = Frame().ActionMenu();
    if (actions != nullptr && actions->actions().size() > 1) {
        actions->removeAction(actions->actions().at(1));
    }
}

void CHarvoFormView::ShowLanguageNote(const LanguageGap& gap) {
    auto* status = qobject_cast<QLabel*>(Control(kStatusStrip));
    if (status == nullptr) {
        return;
    }
    // The strip is the ground of the bottom bar; the note stands right of the
    // two buttons, in small type so a long file name fits in two lines.
    status->setText(QString::fromStdString(
        Translate(Document().language, "msgLanguageFileMissing") + " " + gap.fileName));
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setWordWrap(true);
    status->setContentsMargins(2 * 40 + 2, 2, 2, 0);
    QFont font = status->font();
    font.setPixelSize(10);
    status->setFont(font);
}

void CHarvoFormView::ShowPlantDetails() {
    CHarvoDoc& doc = Document();
    try {
        if (doc.settings && doc.settings->Plant) {
            const Plant& plant = *doc.settings->Plant;
            m_version = std::string(AppConstants::strVersion);
            m_plantName = plant.PN;
            // The spaces stand even when a part is empty.
            m_plantCity = plant.C + " " + plant.ST + " " + plant.ZIP;
            m_plantAddress = plant.S;
        }
        UpdateData(DataDirection::ToControls);
    } catch (const std::exception& error) {
        WriteActivityLog(doc.storageLocation,
                         std::string("HarvoFormView.Error loading Plant Details") +
                             NarrowText(error.what()));
    }
}

bool CHarvoFormView::OnCommand(unsigned command) {
    switch (command) {
    case kSettingsButton:
        IconButton(kSettingsButton)->ResetState();
        Frame().SendCommand(NavigationCommand::kOpenSettings);
        if (QWidget* label = Control(1009)) {
            label->setFocus();
        }
        return true;
    case kStartButton:
        Frame().SendCommand(NavigationCommand::kStart);
        return true;
    default:
        return false;
    }
}

bool CHarvoFormView::HandlesCommand(unsigned command) const {
    return command == kSettingsButton || command == kStartButton;
}

void CHarvoFormView::OnKeyboardChanged() {
    Frame().FitToKeyboard(*this);
}

} // namespace harvo
