#include "shell/document/load_device_settings.h"

#include <string>

#include "shell/document/harvo_doc.h"
#include "storage/file_helpers.h"
#include "storage/settings_file.h"

namespace harvo {

namespace {

void ReadSettingsText(CHarvoDoc& doc, const std::string& text) {
    doc.storageLocation = SettingsValue(text, "Storagelocation=");
    if (doc.storageLocation == "\\") {
        doc.storageLocation.clear();
    }
    doc.languageName = SettingsValue(text, "Language=");
    if (doc.languageName.empty()) {
        doc.languageName = "English";
    }
    doc.showScreenKeyboard = SettingsValue(text, "ShowScreenKeyboard=");
    if (doc.showScreenKeyboard.empty()) {
        doc.showScreenKeyboard = "Y";
    }
    doc.plantCode = SettingsValue(text, "PlantCode=");
    doc.pdaCode = SettingsValue(text, "PDA=");
    doc.hostIP = SettingsValue(text, "HostIP=");
    doc.portNumber = SettingsValue(text, "PortNumber=");
    doc.warPath = SettingsValue(text, "WarPath=");
}

void CreateDefaultSettings(CHarvoDoc& doc) {
    const std::string storageLocation = FindDataStorageCard();
    // The first file names main memory as a single backslash. It holds "N" for
    // the keyboard while this run keeps "Y" until the file is read again; the
    // device has always behaved so and the settings screen shows the file.
    WriteSettingsFile(storageLocation.empty() ? std::string("\\") : storageLocation, "English", "N",
                      "", "", "", "", "");
    doc.storageLocation = storageLocation;
    doc.languageName = "English";
    doc.showScreenKeyboard = "Y";
    doc.plantCode.clear();
    doc.pdaCode.clear();
    doc.hostIP.clear();
    doc.portNumber.clear();
    doc.warPath.clear();
}

} // namespace

void LoadDeviceSettings(CHarvoDoc& doc) {
    if (doc.languageChanged) {
        return;
    }
    const std::string path = SettingsFilePath();
    if (FileExists(path)) {
        ReadSettingsText(doc, ReadWholeFile(path));
    } else {
        CreateDefaultSettings(doc);
    }
    EnsureDataFolders(doc.storageLocation);
    if (!doc.storageLocation.empty()) {
        // The logs of every request and answer go to main memory's log folder
        // whatever the storage location; without it they would be lost.
        EnsureDataFolders("");
    }
}

} // namespace harvo
