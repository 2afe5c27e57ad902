#include "screens/setting_view.h"

#include <QComboBox>

#include "controls/icon_button.h"
#include "screens/screen_frame.h"
#include "shell/document/busy_scope.h"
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

void CSettingView::SaveSettings() {
    UpdateData(DataDirection::FromControls);
    CHarvoDoc& doc = Document();

    // Main memory is the first item; a card removed since the list was made
    // leaves main memory too.
    std::string storage = m_storageText;
    if (List(kStorageList)->currentIndex() <= 0 ||
        storage == Translate(doc.language, "lblMainMemory") || StorageCardMissing(storage)) {
        storage.clear();
    }
    if (storage != doc.storageLocation) {
        BusyScope busy(Frame().DialogHost());
        MoveDataFolder(doc.storageLocation, storage);
    }
    doc.storageLocation = storage;
    doc.showScreenKeyboard = std::string(1, m_keyboard ? 'Y' : 'N');
    doc.languageChanged = m_languageText != doc.languageName;
    if (m_customPath.empty()) {
        m_customPath = std::string(wire::kDefaultWebPath);
    }
    doc.warPath = m_customPath;
    doc.languageName = m_languageText;
    doc.plantCode = m_plantCode;
    doc.pdaCode = m_pdaCode;
    doc.hostIP = m_host;
    doc.portNumber = FormatInteger(m_port);
    WriteSettingsFile(doc.storageLocation, doc.languageName, doc.showScreenKeyboard, doc.plantCode,
                      doc.pdaCode, doc.hostIP, doc.portNumber, doc.warPath);
}

} // namespace harvo
