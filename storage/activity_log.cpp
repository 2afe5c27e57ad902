#include "storage/activity_log.h"

#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>

#include "storage/code_page.h"
#include "storage/device_folder.h"
#include "storage/file_helpers.h"
#include "storage/unique_fd.h"

namespace harvo {
namespace {

std::tm LocalTime(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

void AppendPadded(std::string& out, int value, int width) {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    const auto length = static_cast<int>(result.ptr - digits.data());
    out.append(static_cast<std::size_t>(width > length ? width - length : 0), '0');
    out.append(digits.data(), result.ptr);
}

// The user's time formats (LC_TIME, with LC_CTYPE for their character set),
// or the "C" locale when the environment names one that is not installed.
class TimeLocale final {
public:
    TimeLocale() : m_locale(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", locale_t{})) {
        if (m_locale == locale_t{}) {
            m_locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t{});
        }
    }
    ~TimeLocale() {
        if (m_locale != locale_t{}) {
            freelocale(m_locale);
        }
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    // One field formatted; empty when the locale gives nothing for it. Text
    // of a locale that is not UTF-8 keeps only its ASCII characters, so the
    // log never holds bytes of a foreign character set.
    std::string format(const char* pattern, const std::tm& time) const {
        if (m_locale == locale_t{}) {
            return {};
        }
        std::array<char, 128> buffer{};
        const std::size_t length =
            strftime_l(buffer.data(), buffer.size(), pattern, &time, m_locale);
        std::string text(buffer.data(), length);
        if (std::strcmp(nl_langinfo_l(CODESET, m_locale), "UTF-8") != 0) {
            for (char& c : text) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    c = '?';
                }
            }
        }
        return text;
    }

private:
    locale_t m_locale;
};

} // namespace

std::string ActivityLogPath(std::string_view storageLocation,
                            std::chrono::system_clock::time_point now) {
    const std::tm local = LocalTime(now);
    std::string path(UsableStorageLocation(storageLocation));
    path += "\\Harvo_XML\\Log\\Crateline_";
    AppendPadded(path, local.tm_year + 1900, 4);
    AppendPadded(path, local.tm_mon + 1, 2);
    path += ".log";
    return path;
}

std::string ActivityLogPath(std::string_view storageLocation) {
    return ActivityLogPath(storageLocation, std::chrono::system_clock::now());
}

bool WriteActivityLog(std::string_view storageLocation, std::string_view text,
                      std::chrono::system_clock::time_point now) {
    const auto path = HostPath(ActivityLogPath(storageLocation, now));
    if (!path) {
        return false;
    }
    // O_CREAT makes the file but never the folder: with a removed storage card
    // nothing is written.
    UniqueFd fd(::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        return false;
    }
    std::string line(text);
    line += " date/time : ";
    line += LogTimestamp(now);
    line += '\n';
    // One write per line, so lines of two programs never interleave.
    return fd.writeAll(Utf8ToWindows1252(line));
}

bool WriteActivityLog(std::string_view storageLocation, std::string_view text) {
    return WriteActivityLog(storageLocation, text, std::chrono::system_clock::now());
}

std::string LogTimestamp(std::chrono::system_clock::time_point now) {
    const std::tm local = LocalTime(now);
    const TimeLocale locale;
    std::string timestamp = locale.format("%x", local);
    const std::string time = locale.format("%X", local);
    if (time.empty()) {
        return timestamp;
    }
    timestamp += "     ";
    timestamp += time;
    return timestamp;
}

std::string LogTimestamp() {
    return LogTimestamp(std::chrono::system_clock::now());
}

} // namespace harvo
