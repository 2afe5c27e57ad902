#include "shell/document/load_device_settings.h"

#include <string>
#include <utility>

#include "shell/document/harvo_doc.h"
#include "storage/file_helpers.h"
#include "storage/settings_file.h"

namespace harvo {

namespace {

void ReadSettingsText(CHarvoDoc& doc, const std::string& text) {
    DeviceSettings settings = ParseDeviceSettings(text);
    doc.storageLocation = std::move(settings.storageLocation);
    doc.languageName = std::move(settings.languageName);
    doc.showScreenKeyboard = std::move(settings.showScreenKeyboard);
    doc.plantCode = std::move(settings.plantCode);
    doc.pdaCode = std::move(settings.pdaCode);
    doc.hostIP = std::move(settings.hostIP);
    doc.portNumber = std::move(settings.portNumber);
    doc.warPath = std::move(settings.warPath);
    doc.cuesOn = CuesOn(settings.audibleCues);
    doc.cueVolume = CueVolume(settings.cueVolume);
}

void CreateDefaultSettings(CHarvoDoc& doc) {
    const std::string storageLocation = FindDataStorageCard();
    // The first file names main memory as a single backslash and holds "N"
    // for the keyboard. This run uses what the file holds, so the settings
    // screen shows the file and a save keeps it; the first run and every
    // later one agree.
    WriteSettingsFile(storageLocation.empty() ? std::string("\\") : storageLocation, "English", "N",
                      "", "", "", "", "", "Y", std::to_string(kDefaultCueVolume));
    doc.storageLocation = storageLocation;
    doc.languageName = "English";
    doc.showScreenKeyboard = "N";
    doc.plantCode.clear();
    doc.pdaCode.clear();
    doc.hostIP.clear();
    doc.portNumber.clear();
    doc.warPath.clear();
    doc.cuesOn = true;
    doc.cueVolume = kDefaultCueVolume;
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
