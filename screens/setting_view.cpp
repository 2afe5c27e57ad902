#include "screens/setting_view.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "controls/to_q_string.h"
#include "screens/screen_frame.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "shell/document/screen_number.h"
#include "storage/conversions.h"
#include "storage/file_helpers.h"
#include "storage/translation_table.h"
#include "wire/service_constants.h"

namespace harvo {

namespace {

namespace Cmd = NavigationCommand;

constexpr int kSettingsSet = ToIndex(ScreenNumber::Settings);

// A template's drop-down height includes its open list; closed, the box is
// one line of the template font high.
constexpr int kClosedListHeight = 22;

constexpr int kEditFields[] = {CSettingView::kPlantCode, CSettingView::kPdaCode,
                               CSettingView::kHost, CSettingView::kPort, CSettingView::kPathField};

bool StartsWithNoCase(const QString& text, const QString& prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// The item a drop-down list preselects for a text: the first that begins with
// it, without regard to case, searching from the second item round to the
// first, as the handheld's list does.
int FindPrefix(const QComboBox& list, const std::string& text) {
    const QString prefix = ToQString(text);
    const int count = list.count();
    for (int step = 1; step <= count; ++step) {
        const int index = step % count;
        if (StartsWithNoCase(list.itemText(index), prefix)) {
            return index;
        }
    }
    return -1;
}

// A port text the operator typed: digits only, 0 to 65535. An empty field is
// 0, which leaves the port missing rather than refused while it is retyped.
std::optional<int> ParsePort(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool CSettingView::IsStandardPath(const std::string& path) {
    return path.empty() || path == wire::kDefaultWebPath;
}

CSettingView::CSettingView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent) {
    for (const int id : {kStorageList, kLanguageList, kCueVolumeList}) {
        List(id)->resize(List(id)->width(), kClosedListHeight);
    }
    for (const int id : kEditFields) {
        AddTextField(id);
    }
    const auto testIfComplete = [this] {
        if (RequiredValuesPresent()) {
            TestConnection();
        }
    };
    SetButtonCommands({
        {kOkButton, [this] { Frame().SendCommand(Cmd::kSettingsOk); }},
        {kCancelButton, [this] { Frame().SendCommand(Cmd::kSettingsCancel); }},
        {kTestButton, testIfComplete},
        {kStandardPath, [this] { ChooseStandardPath(); }},
        {kCustomPath, [this] { ChooseCustomPath(); }},
        {kKeyboardCheck, [this] { CheckRequiredValues(); }},
        {kCuesCheck, [this] { CheckRequiredValues(); }},
    });
}

QComboBox* CSettingView::List(int id) const {
    return ControlAs<QComboBox>(id);
}

void CSettingView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(kStorageList, m_storageText);
    exchange.Text(kLanguageList, m_languageText);
    exchange.Check(kKeyboardCheck, m_keyboard);
    exchange.Check(kCuesCheck, m_cuesOn);
    exchange.Text(kCueVolumeList, m_cueVolumeText);
    ExchangeEdit(exchange, kPdaCode, m_pdaCode);
    ExchangeEdit(exchange, kHost, m_host);
    ExchangeEdit(exchange, kPlantCode, m_plantCode);
    ExchangePort(exchange);
    ExchangeEdit(exchange, kPathField, m_customPath);
}

void CSettingView::ExchangeEdit(CDataExchange& exchange, int id, std::string& value) {
    if (exchange.saving()) {
        value = ControlText(id);
        return;
    }
    // Setting an unchanged text would put the caret at the end while the
    // operator edits in the middle of it.
    if (ControlText(id) != value) {
        SetControlText(id, value);
    }
}

void CSettingView::ExchangePort(CDataExchange& exchange) {
    if (!exchange.saving()) {
        std::string text = FormatInteger(m_port);
        ExchangeEdit(exchange, kPort, text);
        return;
    }
    const std::optional<int> port = ParsePort(ControlText(kPort));
    if (port) {
        m_port = *port;
        return;
    }
    // The last accepted port stays; pushing the fields back shows it again.
    const TranslationTable& language = Document().language;
    Frame().DialogHost().PlayCue(Cue::Refused);
    Frame().DialogHost().ShowMessageBox(Translate(language, "msgPortInvalid"),
                                        Translate(language, "msgErrorTitle"), MessageIcon::Error);
    Control(kPort)->setFocus();
}

void CSettingView::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    const TranslationTable& language = doc.language;

    auto* tabs = ControlAs<QTabBar>(kTabs);
    tabs->addTab(ToQString(Translate(language, "lblUser")));
    tabs->addTab(ToQString(Translate(language, "lblSystem")));
    tabs->setCurrentIndex(0);
    m_page = Page::User;
    ApplyPageRules(Page::System, Visibility::Hidden);

    SetCaptions({{kTitleLabel, "lblTSettings"},
                 {kLanguageCaption, "lblLang"},
                 {kKeyboardCheck, "lblCheckBoxKeyActive"},
                 {kCuesCheck, "lblAudibleCues"},
                 {kCueVolumeCaption, "lblCueVolume"},
                 {kStandardPath, "lblStdPath"},
                 {kCustomPath, "lblCustomPath"},
                 {kPlantCodeCaption, "lblPlantCode"},
                 {kPdaCodeCaption, "lblPDACode"},
                 {kHostCaption, "lblHostIP"},
                 {kPortCaption, "lblPortNr"},
                 {kDataStorageCaption, "lblDataStorage"}});
    ApplyTitleStyle(*StyledControl(kTitleLabel));

    FillStorageList();
    FillLanguageList();
    FillCueVolumeList();

    m_keyboard = doc.showScreenKeyboard == "Y";
    m_cuesOn = doc.cuesOn;
    m_plantCode = doc.plantCode;
    m_pdaCode = doc.pdaCode;
    m_host = doc.hostIP;
    // A stored port the field could not accept counts as missing.
    m_port = TextToInt(doc.portNumber);
    if (m_port < 0 || m_port > 65535) {
        m_port = 0;
    }
    // The standard path shows as an empty field from the start, so showing
    // the system page changes nothing.
    m_customPath = IsStandardPath(doc.warPath) ? std::string() : doc.warPath;
    m_rememberedPath = m_customPath;
    m_storageText = List(kStorageList)->currentText().toStdString();
    m_languageText = List(kLanguageList)->currentText().toStdString();
    m_cueVolumeText = List(kCueVolumeList)->currentText().toStdString();

    LayoutBottomBar(
        {{kOkButton, Icons::kOk}, {kCancelButton, Icons::kCancel}, {kTestButton, Icons::kTest}});

    UpdateData(DataDirection::ToControls);
    CheckRequiredValues();

    // Every change by the operator from here on checks the required values
    // again; texts the screen sets itself are no change.
    for (const int id : kEditFields) {
        connect(ControlAs<QLineEdit>(id), &QLineEdit::textEdited, this,
                [this] { CheckRequiredValues(); });
    }
    for (const int id : {kStorageList, kLanguageList, kCueVolumeList}) {
        connect(List(id), &QComboBox::currentIndexChanged, this, [this] { CheckRequiredValues(); });
    }
    connect(tabs, &QTabBar::currentChanged, this, &CSettingView::TabChanged);

    // Nothing is changed yet, so there is nothing to save; the test is offered
    // as soon as the values are complete.
    doc.SetSoftKeyEnabled(false, IconButton(kOkButton), kSettingsSet, kOkSoftKey);
    doc.SetSoftKeyEnabled(true, IconButton(kCancelButton), kSettingsSet, kCancelSoftKey);
}

void CSettingView::FillStorageList() {
    QComboBox& list = *List(kStorageList);
    list.clear();
    list.addItem(ToQString(Translate(Document().language, "lblMainMemory")));
    for (const std::string& card : StorageCardNames()) {
        list.addItem(ToQString(card));
    }
    const std::string& location = Document().storageLocation;
    list.setCurrentIndex(location.empty() ? 0 : FindPrefix(list, location));
}

void CSettingView::FillLanguageList() {
    QComboBox& list = *List(kLanguageList);
    list.clear();
    for (const std::string& name : ListLanguages()) {
        list.addItem(ToQString(name));
    }
    list.setCurrentIndex(list.count() == 0 ? -1 : FindPrefix(list, Document().languageName));
}

void CSettingView::FillCueVolumeList() {
    // Steps of ten percent; a volume set by hand in the file stays choosable.
    QComboBox& list = *List(kCueVolumeList);
    list.clear();
    const int current = Document().cueVolume;
    for (int volume = 10; volume <= 100; volume += 10) {
        if (current > volume - 10 && current < volume) {
            list.addItem(QString::number(current));
        }
        list.addItem(QString::number(volume));
    }
    if (current <= 0) {
        list.insertItem(0, QString::number(current));
    }
    list.setCurrentIndex(list.findText(QString::number(current)));
}

void CSettingView::CheckRequiredValues() {
    // Pushing the fields back changes texts, which would come here again.
    if (m_checking) {
        return;
    }
    m_checking = true;
    UpdateData(DataDirection::FromControls);
    UpdateData(DataDirection::ToControls);
    m_checking = false;
    EnableSaveAndTest(RequiredValuesPresent());
}

bool CSettingView::RequiredValuesPresent() const {
    return !m_plantCode.empty() && !m_pdaCode.empty() && !m_host.empty() && m_port != 0;
}

void CSettingView::EnableSaveAndTest(bool enabled) {
    CHarvoDoc& doc = Document();
    doc.SetSoftKeyEnabled(enabled, IconButton(kOkButton), kSettingsSet, kOkSoftKey);
    doc.SetSoftKeyEnabled(enabled, IconButton(kTestButton), kSettingsSet, kTestSoftKey);
}

bool CSettingView::OnCommand(unsigned command) {
    switch (command) {
    case Cmd::kSettingsTest:
        if (RequiredValuesPresent()) {
            TestConnection();
        }
        return true;
    case Cmd::kBack:
    case Cmd::kForward:
    case Cmd::kSettingsOk:
        // Back and Forward save here; with a required value missing nothing
        // is saved and the screen stays.
        return !RequiredValuesPresent();
    default:
        return CFormView::OnCommand(command);
    }
}

bool CSettingView::IsEditField(int id) const {
    return std::find(std::begin(kEditFields), std::end(kEditFields), id) != std::end(kEditFields);
}

bool CSettingView::PreTranslateKey(QKeyEvent& event) {
    const int key = event.key();
    const bool sideways = key == Qt::Key_Left || key == Qt::Key_Right;
    // In an edit field the arrows move the caret: leaving (and saving) on an
    // arrow would make a typing error in the middle of a text uncorrectable.
    if (sideways && IsEditField(FocusedControlId())) {
        auto* edit = ControlAs<QLineEdit>(FocusedControlId());
        const bool mark = (event.modifiers() & Qt::ShiftModifier) != 0;
        if (key == Qt::Key_Left) {
            edit->cursorBackward(mark);
        } else {
            edit->cursorForward(mark);
        }
        return true;
    }
    const bool navigation =
        sideways || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    if (navigation && !RequiredValuesPresent()) {
        return true;
    }
    return CFormView::PreTranslateKey(event);
}

bool CSettingView::KeyboardWanted() const {
    // The box as ticked on the screen, before it is saved.
    return ControlAs<QAbstractButton>(kKeyboardCheck)->isChecked();
}

} // namespace harvo
