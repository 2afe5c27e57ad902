#include "storage/settings_file.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "storage/code_page.h"
#include "storage/device_folder.h"
#include "storage/file_helpers.h"
#include "storage/known_file_content.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

bool HasXmlExtension(std::string_view name) {
    // Matched like the handheld's "*.xml" pattern, without regard to case.
    constexpr std::string_view extension = ".xml";
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

bool HoldsXmlFile(std::string_view deviceFolder) {
    const auto folder = HostPath(deviceFolder);
    if (!folder) {
        return false;
    }
    std::error_code ec;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (HasXmlExtension(it->path().filename().string())) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string SettingsFilePath() {
    return SettingsFilePathFor(ProgramFilePath());
}

std::string SettingsFilePathFor(std::string_view programFilePath) {
    constexpr std::string_view from = "exe";
    constexpr std::string_view to = "properties";
    std::string result;
    result.reserve(programFilePath.size() + 16);
    bool replaced = false;
    std::size_t start = 0;
    for (std::size_t found = programFilePath.find(from); found != std::string_view::npos;
         found = programFilePath.find(from, start)) {
        result.append(programFilePath.substr(start, found - start));
        result.append(to);
        start = found + from.size();
        replaced = true;
    }
    result.append(programFilePath.substr(start));
    // Without an "exe" the path would name the program file itself, which
    // writing the settings must never replace; the settings then lie beside it
    // under its name with ".properties" added.
    if (!replaced) {
        result.append(".properties");
    }
    return result;
}

std::error_code WriteSettingsFile(std::string_view storageLocation, std::string_view language,
                                  std::string_view keyboard, std::string_view plantCode,
                                  std::string_view pdaCode, std::string_view hostIP,
                                  std::string_view portNumber, std::string_view warPath,
                                  std::string_view audibleCues, std::string_view cueVolume) {
    const std::pair<std::string_view, std::string_view> lines[] = {
        {"Storagelocation=", storageLocation},
        {"Language=", language},
        {"ShowScreenKeyboard=", keyboard},
        {"PlantCode=", plantCode},
        {"PDA=", pdaCode},
        {"HostIP=", hostIP},
        {"PortNumber=", portNumber},
        {"WarPath=", warPath},
        {"AudibleCues=", audibleCues},
        {"CueVolume=", cueVolume},
    };
    std::string text;
    text.reserve(256);
    for (const auto& [key, value] : lines) {
        text.append(key).append(value).append("\n");
    }
    // The file ends at the text's first NUL, as WriteTextFile writes it.
    text.resize(std::min(text.size(), text.find('\0')));

    // Every service call writes the settings back; a file that already holds
    // them is not replaced, which spares the disk a flush per call. What was
    // last seen in the file is kept with the file's identity, so an unchanged
    // file costs one stat rather than a read.
    static std::mutex mutex;
    static KnownFileContent known;
    const std::lock_guard lock(mutex);
    static const std::string path = SettingsFilePath();
    const fs::path& root = DeviceRoot();
    if (known.Holds(root, path, text)) {
        return {};
    }
    const auto host = HostPath(path);
    if (!host) {
        known.Forget();
        return std::make_error_code(std::errc::permission_denied);
    }
    const std::string bytes = Utf8ToWindows1252(text);
    if (known.Check(root, path, *host, text, bytes)) {
        return {};
    }
    // On the handheld the program folder always exists; a fresh device folder
    // gets it here.
    std::error_code ec;
    fs::create_directories(host->parent_path(), ec);
    if (ec) {
        return ec;
    }
    if (const std::error_code error = WriteTextFile(path, text)) {
        return error;
    }
    // Read back once, so what is remembered is what the disk holds under the
    // identity the file has now.
    known.Check(root, path, *host, text, bytes);
    return {};
}

bool CuesOn(std::string_view audibleCues) {
    return audibleCues != "N";
}

int CueVolume(std::string_view cueVolume) {
    long long volume = 0;
    const char* const end = cueVolume.data() + cueVolume.size();
    const auto [last, error] = std::from_chars(cueVolume.data(), end, volume);
    if (cueVolume.empty() || error == std::errc::invalid_argument || last != end) {
        return kDefaultCueVolume;
    }
    if (error == std::errc::result_out_of_range) {
        return cueVolume.front() == '-' ? 0 : 100;
    }
    return static_cast<int>(std::clamp(volume, 0LL, 100LL));
}

std::string SettingsValue(std::string_view text, std::string_view key) {
    // A key counts only at the start of a line (a NUL ends a line as a line
    // feed does): a value may hold another key's name, and
    // "PlantCode=XPDA=HH99" names no device.
    std::size_t found = text.find(key);
    while (found != std::string_view::npos && found != 0 && text[found - 1] != '\n' &&
           text[found - 1] != '\0') {
        found = text.find(key, found + 1);
    }
    if (found == std::string_view::npos) {
        return {};
    }
    std::string_view value = text.substr(found + key.size());
    // A NUL ends a value as a line feed does: the file is written up to its
    // first NUL, so no value ever holds one. A file written with CR LF line
    // ends (an editor on another system) must not give every value a
    // carriage return: that made host names invalid and language files
    // unfindable.
    value = value.substr(0, value.find_first_of(std::string_view("\n\0", 2)));
    if (value.ends_with('\r')) {
        value.remove_suffix(1);
    }
    return std::string(value);
}

DeviceSettings ParseDeviceSettings(std::string_view text) {
    DeviceSettings settings{
        SettingsValue(text, "Storagelocation="),
        SettingsValue(text, "Language="),
        SettingsValue(text, "ShowScreenKeyboard="),
        SettingsValue(text, "PlantCode="),
        SettingsValue(text, "PDA="),
        SettingsValue(text, "HostIP="),
        SettingsValue(text, "PortNumber="),
        SettingsValue(text, "WarPath="),
        SettingsValue(text, "AudibleCues="),
        SettingsValue(text, "CueVolume="),
    };
    if (settings.storageLocation == "\\") {
        settings.storageLocation.clear();
    }
    if (settings.languageName.empty()) {
        settings.languageName = "English";
    }
    if (settings.showScreenKeyboard.empty()) {
        settings.showScreenKeyboard = "Y";
    }
    if (settings.audibleCues.empty()) {
        settings.audibleCues = "Y";
    }
    if (settings.cueVolume.empty()) {
        settings.cueVolume = std::to_string(kDefaultCueVolume);
    }
    return settings;
}

std::string FindDataStorageCard() {
    if (HoldsXmlFile("\\Harvo_XML\\")) {
        return {};
    }
    for (const auto& card : StorageCardNames()) {
        if (HoldsXmlFile(card + "\\Harvo_XML")) {
            return card;
        }
    }
    return {};
}

} // namespace harvo
