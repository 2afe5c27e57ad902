#include "screens/setting_view.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <QComboBox>

#include "controls/icon_button.h"
#include "screens/screen_frame.h"
#include "shell/document/busy_scope.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "storage/conversions.h"
#include "storage/data_folder_move.h"
#include "storage/file_helpers.h"
#include "storage/settings_file.h"
#include "storage/translation_table.h"
#include "wire/service_constants.h"

// What the settings screen does with its values: the connection test and the
// save.

namespace harvo {

namespace {

// Sets the edited copies in use for one connection test and clears them on
// every way out, so no later message ever sends the values under test.
class EditedSettingsScope final {
public:
    explicit EditedSettingsScope(CHarvoDoc& doc) : m_doc(doc) { m_doc.useEditedSettings = true; }
    ~EditedSettingsScope() { m_doc.useEditedSettings = false; }
    EditedSettingsScope(const EditedSettingsScope&) = delete;
    EditedSettingsScope& operator=(const EditedSettingsScope&) = delete;

private:
    CHarvoDoc& m_doc;
};

// "The settings were not saved." and the reason, in the operator's language.
std::string SaveFailureText(const TranslationTable& language, const std::error_code& error) {
    std::string reason;
    if (error == std::errc::no_space_on_device || error.value() == EDQUOT) {
        reason = Translate(language, "msgErrDiskFull");
    } else if (error == std::errc::read_only_file_system) {
        reason = Translate(language, "msgErrReadOnly");
    } else if (error == std::errc::permission_denied ||
               error == std::errc::operation_not_permitted) {
        reason = Translate(language, "msgErrNoAccess");
    } else {
        // Anything rarer names the system's own words for it.
        reason = Translate(language, "msgErrWriteFailed") + " " + error.message();
    }
    return Translate(language, "msgSettingsNotSaved") + "\n" + reason;
}

} // namespace

void CSettingView::TestConnection() {
    IconButton(kTestButton)->ResetState();
    IconButton(kTestButton)->update();
    UpdateData(DataDirection::FromControls);

    CHarvoDoc& doc = Document();
    doc.editPlantCode = m_plantCode;
    doc.editPdaCode = m_pdaCode;
    doc.editHostIP = m_host;
    doc.editPortNumber = FormatInteger(m_port);
    doc.editWarPath = m_customPath;

    const EditedSettingsScope edited(doc);
    Frame().SwitchScreen(NavigationCommand::kSettingsTest);
}

bool CSettingView::SaveSettings() {
    UpdateData(DataDirection::FromControls);
    CHarvoDoc& doc = Document();

    // Main memory is the first item; a card removed since the list was made
    // leaves main memory too.
    std::string storage = m_storageText;
    if (List(kStorageList)->currentIndex() <= 0 ||
        storage == Translate(doc.language, "lblMainMemory") || StorageCardMissing(storage)) {
        storage.clear();
    }
    if (m_customPath.empty()) {
        m_customPath = std::string(wire::kDefaultWebPath);
    }
    const DeviceSettings saved{storage,
                               m_languageText,
                               std::string(1, m_keyboard ? 'Y' : 'N'),
                               m_plantCode,
                               m_pdaCode,
                               m_host,
                               FormatInteger(m_port),
                               m_customPath,
                               std::string(1, m_cuesOn ? 'Y' : 'N'),
                               std::to_string(CueVolume(m_cueVolumeText))};
    // The file comes first: when it cannot be written nothing else changes,
    // so the data folder and the document still agree with the file on disk.
    if (const std::error_code error =
            WriteSettingsFile(saved.storageLocation, saved.languageName, saved.showScreenKeyboard,
                              saved.plantCode, saved.pdaCode, saved.hostIP, saved.portNumber,
                              saved.warPath, saved.audibleCues, saved.cueVolume)) {
        Frame().DialogHost().PlayCue(Cue::Refused);
        Frame().DialogHost().ShowMessageBox(SaveFailureText(doc.language, error),
                                            Translate(doc.language, "msgErrorTitle"),
                                            MessageIcon::Error);
        return false;
    }
    if (saved.storageLocation != doc.storageLocation) {
        BusyScope busy(Frame().DialogHost());
        MoveDataFolder(doc.storageLocation, saved.storageLocation);
    }
    doc.languageChanged = saved.languageName != doc.languageName;
    doc.storageLocation = saved.storageLocation;
    doc.showScreenKeyboard = saved.showScreenKeyboard;
    doc.warPath = saved.warPath;
    doc.languageName = saved.languageName;
    doc.plantCode = saved.plantCode;
    doc.pdaCode = saved.pdaCode;
    doc.hostIP = saved.hostIP;
    doc.portNumber = saved.portNumber;
    doc.cuesOn = CuesOn(saved.audibleCues);
    doc.cueVolume = CueVolume(saved.cueVolume);
    return true;
}

} // namespace harvo
