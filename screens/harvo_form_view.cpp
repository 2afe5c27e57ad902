/*
 * Shows the start screen and refreshes it on each activation. OnActivateView drives the work: it
 * lays out the bar, has ShowPlantDetails copy the plant from the document into the members, loads
 * settings and language, and then sets the captions. The members reach their controls through
 * DoDataExchange, while captions go straight to the controls. The order matters, since anything
 * translated has to wait for the language load. The two buttons leave the screen by sending
 * commands to the frame.
 */
#include "screens/harvo_form_view.h"

#include <exception>
#include <optional>

#include <QLabel>
#include <QMenu>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/screen_frame.h"
#include "shell/document/busy_scope.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/load_device_language.h"
#include "shell/document/load_device_settings.h"
#include "shell/document/navigation_command.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"
#include "wire/service_constants.h"

namespace harvo {

const DialogTemplate& CHarvoFormView::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    // Built on the first call and kept for the life of the program. The function is static, so the
    // constructor can pass the template to the base class before this object's own members exist.
    static const DialogTemplate kTemplate{
        130,
        136,
        152,
        {
            {kTitleLabel, TitleLabel, "Start Screen", {0, 0, 135, 12}, kCentre},
            {kBanner, Picture, ":/images/banner.svg", {2, 9, 95, 19}},
            {kVersionCaption, StaticText, "Version:", {0, 38, 29, 8}},
            {kVersion, Label, "<Version>", {33, 38, 51, 8}, kNone, TemplateFonts::kBold14},
            {kLicensedToCaption, StaticText, "Licensed To:", {0, 49, 71, 8}},
            {kPlantName, StaticText, "<Plant Name>", {8, 61, 118, 8}},
            {kPlantAddress, StaticText, "<Plant Address>", {8, 71, 120, 8}},
            {kPlantCity, StaticText, "<Plant City>", {8, 81, 118, 8}},
            {kLicensedByCaption, StaticText, "Licensed By:", {0, 93, 53, 8}},
            {-1, Picture, ":/images/logo.svg", {12, 106, 74, 14}},
            {kSettingsButton, IconButton, "", {1, 128, 28, 24}},
            {kStartButton, IconButton, "", {31, 128, 28, 24}},
            {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

CHarvoFormView::CHarvoFormView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent) {
    // Listed in the constructor, so HandlesCommand can answer for both buttons before the screen
    // is first activated.
    SetButtonCommands({{kSettingsButton, [this] { OpenSettings(); }},
                       {kStartButton, [this] { Frame().SendCommand(NavigationCommand::kStart); }}});
}

void CHarvoFormView::DoDataExchange(CDataExchange& exchange) {
    // These are the texts that come from data. The captions are left out because SetCaptions
    // writes them, and a label bound in both places would have two sources.
    exchange.Text(kVersion, m_version);
    exchange.Text(kPlantName, m_plantName);
    exchange.Text(kPlantAddress, m_plantAddress);
    exchange.Text(kPlantCity, m_plantCity);
}

void CHarvoFormView::OnActivateView() {
    CHarvoDoc& doc = Document();
    // Held until the method returns, so it spans both loads below.
    BusyScope busy(Frame().DialogHost());

    // Replaces the place given in the template with one in pixels. One pixel stays free on each
    // side: on a screen 240 wide the banner is 238 wide and covers columns 1 to 238.
    Control(kBanner)->setGeometry(1, Frame().TitleHeight(), Frame().ScreenWidth() - 2, 46);
    // Settings takes the first place and Start the second, which makes the bar {1002, 1001, 0, 0,
    // 0, 0}. ShowLanguageNote relies on these two places for its margin.
    LayoutBottomBar({{kSettingsButton, Icons::kSettings}, {kStartButton, Icons::kStart}});

    ShowPlantDetails();

    // The settings come first: the translation file's name takes their language.
    LoadDeviceSettings(doc);
    // The result is kept for later: the note can be written once the table is loaded and the strip
    // has been laid out. An empty value means there is nothing to report.
    const std::optional<LanguageGap> gap = LoadDeviceLanguage(doc);
    // The menu bar and the captions follow the language load; placed earlier, they would show the
    // texts of the previous language.
    Frame().LabelMenuBar();

    SetCaptions({{kTitleLabel, "lblTitleStartScreen"},
                 {kVersionCaption, "lblVersion"},
                 {kLicensedToCaption, "lblLicensTo"},
                 {kLicensedByCaption, "lblLicensBy"}});
    UpdateData(DataDirection::ToControls);

    ApplyTitleStyle(*StyledControl(kTitleLabel));
    if (gap) {
        ShowLanguageNote(*gap);
    }
    // This screen registers no input field, so the focus rules of the base class leave the
    // keyboard alone here; it is lowered outright.
    Frame().SetInputPanel(InputPanelRequest::Lower);

    // The start screen reaches the settings through its own button only, so its
    // Action menu keeps "miStart" alone.
    QMenu* actions = Frame().ActionMenu();
    // This runs on each activation, so the size test matters: once the second item is gone, at(1)
    // would be out of range.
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
    // The left margin is 82 pixels, two button places of 40 and a gap of 2. With a third button in
    // the bar it would have to grow by another 40.
    status->setContentsMargins(2 * 40 + 2, 2, 2, 0);
    // A changed copy of the label's font is set, so family and weight stay and the size alone
    // differs.
    QFont font = status->font();
    font.setPixelSize(10);
    status->setFont(font);
}

void CHarvoFormView::ShowPlantDetails() {
    CHarvoDoc& doc = Document();
    try {
        // If the settings or their plant are missing, all four members keep their earlier values,
        // the version included, and UpdateData shows those.
        if (doc.settings && doc.settings->Plant) {
            const Plant& plant = *doc.settings->Plant;
            m_version = std::string(wire::kApplicationVersion);
            m_plantName = plant.PN;
            // The spaces stand even when a part is empty.
            m_plantCity = plant.C + " " + plant.ST + " " + plant.ZIP;
            m_plantAddress = plant.S;
        }
        UpdateData(DataDirection::ToControls);
    } catch (const std::exception& error) {
        // The exception ends here, so a failure over the plant details does not stop the rest of
        // the activation. Members assigned before it keep their new values.
        WriteActivityLog(doc.storageLocation,
                         std::string("HarvoFormView.Error loading Plant Details") +
                             NarrowText(error.what()));
    }
}

void CHarvoFormView::OpenSettings() {
    IconButton(kSettingsButton)->ResetState();
    Frame().SendCommand(NavigationCommand::kOpenSettings);
    // Takes the focus off the button. The label is not a registered input field, so this move
    // neither raises the keyboard nor clears anything.
    if (QWidget* label = Control(kLicensedByCaption)) {
        label->setFocus();
    }
}

} // namespace harvo
