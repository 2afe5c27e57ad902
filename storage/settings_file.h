#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace harvo {

// The device settings file beside the program file: eight "Key=value" lines in
// a fixed order, 8-bit text (Windows-1252).

// The program file's device path with every "exe" replaced by "properties".
std::string SettingsFilePath();
std::string SettingsFilePathFor(std::string_view programFilePath);

// Replaces the whole settings file with the eight values in the file's order.
// Values are written unchanged. When the file cannot be written the old file
// stays whole and the error tells why (a full disk, a read-only folder);
// callers with an operator to tell show it.
std::error_code WriteSettingsFile(std::string_view storageLocation, std::string_view language,
                                  std::string_view keyboard, std::string_view plantCode,
                                  std::string_view pdaCode, std::string_view hostIP,
                                  std::string_view portNumber, std::string_view warPath);

// The value of the first occurrence of key (passed with its "=", "Language=")
// anywhere in the text, up to the next line feed, NUL or the end; empty when
// the key does not occur. A carriage return before the line end is dropped, so
// a file with CR LF line ends reads like one with LF; nothing else is trimmed.
std::string SettingsValue(std::string_view text, std::string_view key);

// The eight settings values as the program uses them.
struct DeviceSettings {
    std::string storageLocation;
    std::string languageName;
    std::string showScreenKeyboard;
    std::string plantCode;
    std::string pdaCode;
    std::string hostIP;
    std::string portNumber;
    std::string warPath;
};

// Reads the eight values from the text of a settings file, each key by its
// first occurrence, with the corrections of reading: a storage location that
// is a single backslash is main memory (empty), an empty language is
// "English", an empty keyboard flag is "Y".
DeviceSettings ParseDeviceSettings(std::string_view text);

// Where the program's data lies when the settings file is missing: empty (main
// memory) when "\Harvo_XML" holds an XML file, else the name of the first
// storage card whose "Harvo_XML" folder holds one, else empty.
std::string FindDataStorageCard();

} // namespace harvo
