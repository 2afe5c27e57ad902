#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace harvo {

// The device settings file beside the program file: "Key=value" lines in a
// fixed order, 8-bit text (Windows-1252). The eight connection and device
// keys come first; the audible cues ("AudibleCues=Y" or "N", "CueVolume=" 0 to
// 100) follow them, and a file written before they existed reads as cues on
// at the default volume.

// The volume of the cues, in percent, when the file names none.
inline constexpr int kDefaultCueVolume = 60;

// The flag and volume of the cues as the program uses them: cues are off for
// "N" only; a volume that is no whole number reads as the default one, and
// one outside 0 to 100 as the nearer end.
bool CuesOn(std::string_view audibleCues);
int CueVolume(std::string_view cueVolume);

// The program file's device path with every "exe" replaced by "properties".
std::string SettingsFilePath();
std::string SettingsFilePathFor(std::string_view programFilePath);

// Replaces the whole settings file with the values in the file's order,
// unless it already holds exactly that text.
// Values are written unchanged. When the file cannot be written the old file
// stays whole and the error tells why (a full disk, a read-only folder);
// callers with an operator to tell show it.
std::error_code WriteSettingsFile(std::string_view storageLocation, std::string_view language,
                                  std::string_view keyboard, std::string_view plantCode,
                                  std::string_view pdaCode, std::string_view hostIP,
                                  std::string_view portNumber, std::string_view warPath,
                                  std::string_view audibleCues, std::string_view cueVolume);

// The value of the first line that starts with key (passed with its "=",
// "Language="), up to the next line feed, NUL or the end; empty when no line
// starts with it. A line starts after a line feed or a NUL. A carriage return before the line end
// is dropped, so a file with CR LF line ends reads like one with LF; nothing else is trimmed.
std::string SettingsValue(std::string_view text, std::string_view key);

// The settings values as the program uses them.
struct DeviceSettings {
    std::string storageLocation;
    std::string languageName;
    std::string showScreenKeyboard;
    std::string plantCode;
    std::string pdaCode;
    std::string hostIP;
    std::string portNumber;
    std::string warPath;
    std::string audibleCues;
    std::string cueVolume;
};

// Reads the values from the text of a settings file, each key by the first
// line it starts, with the corrections of reading: a storage location that
// is a single backslash is main memory (empty), an empty language is
// "English", an empty keyboard flag is "Y", an empty cue flag is "Y" and an
// empty cue volume is the default one.
DeviceSettings ParseDeviceSettings(std::string_view text);

// Where the program's data lies when the settings file is missing: empty (main
// memory) when "\Harvo_XML" holds an XML file, else the name of the first
// storage card whose "Harvo_XML" folder holds one, else empty.
std::string FindDataStorageCard();

} // namespace harvo
