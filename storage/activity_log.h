#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace harvo {

// The monthly activity log: one line per error that was caught and not shown
// to the operator, for a technician who looks at the device later. It only
// tells its callers whether a line was written, so a message can say whether
// its reason will be found there.

// "<storage location>\Harvo_XML\Log\Crateline_<yyyyMM>.log" for the local
// month of `now`.
std::string ActivityLogPath(std::string_view storageLocation,
                            std::chrono::system_clock::time_point now);
std::string ActivityLogPath(std::string_view storageLocation);

// Appends "<text> date/time : <timestamp>\n" to the log of the month. Nothing
// is written when the log folder is missing (a removed storage card); the
// folder is not created here. False when the line was not written whole.
bool WriteActivityLog(std::string_view storageLocation, std::string_view text,
                      std::chrono::system_clock::time_point now);
bool WriteActivityLog(std::string_view storageLocation, std::string_view text);

// The short date and the time of the user's locale (LC_TIME), five spaces
// apart; the date alone when the locale gives no time format. Falls back to
// the "C" locale when the user's locale is not installed.
std::string LogTimestamp(std::chrono::system_clock::time_point now);
std::string LogTimestamp();

} // namespace harvo
