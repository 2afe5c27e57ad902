/*
 * Checks where the activity log lies, how its lines look and when nothing is written. Time points
 * are built from local calendar fields, so the expected texts do not depend on the machine's time
 * zone. Tests that write do so in a TempDeviceFolder, and tests that compare timestamps set LC_ALL
 * through a scoped guard.
 */
#include "storage/activity_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "storage/file_helpers.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// std::tm counts years from 1900 and months from zero, so March 2026 is stored as 126 and 2. The
// -1 lets mktime work out whether daylight saving time applies on that day.
Clock::time_point LocalTimePoint(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local));
}

// Sets LC_ALL for one scope. The environment belongs to the whole process, so without the restore
// later tests would run under this value.
class ScopedLocaleEnvironment final {
public:
    explicit ScopedLocaleEnvironment(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) {
            // The value is copied, since the setenv below may invalidate the pointer getenv
            // returned.
            m_old = old;
        }
        setenv("LC_ALL", value, 1);
    }
    ~ScopedLocaleEnvironment() {
        // An empty LC_ALL is not the same as an unset one; the optional keeps the two apart.
        if (m_old) {
            setenv("LC_ALL", m_old->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }

private:
    std::optional<std::string> m_old;
};

TEST(ActivityLog, PathNamesTheMonthInTheStorageLocationsLogFolder) {
    const auto march = LocalTimePoint(2026, 3, 5, 14, 7, 9);
    // A location that tries to climb out with ".." gets the same path as an empty one.
    const struct {
        std::string location;
        std::string path;
    } cases[] = {
        {"", "\\Harvo_XML\\Log\\Crateline_202603.log"},
        {"SD Card", "SD Card\\Harvo_XML\\Log\\Crateline_202603.log"},
        {"../x", "\\Harvo_XML\\Log\\Crateline_202603.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActivityLogPath(c.location, march), c.path) << c.location;
    }
    EXPECT_EQ(ActivityLogPath("", LocalTimePoint(2027, 12, 31, 23, 59, 59)),
              "\\Harvo_XML\\Log\\Crateline_202712.log");
}

TEST(ActivityLog, LinesOfOneMonthShareAFileAndTheNextMonthStartsANewOne) {
    test::TempDeviceFolder device;
    // The log folder has to exist first, because WriteActivityLog does not create it.
    EnsureDataFolders("");
    const ScopedLocaleEnvironment locale("C");
    WriteActivityLog("", "PickListWebService.Error retrieving data from ws responsebad tag",
                     LocalTimePoint(2026, 1, 31, 23, 58, 1));
    WriteActivityLog("", "CountLineWebService.Error retrieving data from ws response\xC3\xA4",
                     LocalTimePoint(2026, 1, 31, 23, 59, 2));
    WriteActivityLog("", "HarvoFormView.Error loading Plant Details",
                     LocalTimePoint(2026, 2, 1, 0, 0, 3));

    // Both January entries are in one file in the order written, although the second came a minute
    // before the month ended. Its two UTF-8 bytes C3 A4 are stored as the single byte E4.
    EXPECT_EQ(device.readFile("\\Harvo_XML\\Log\\Crateline_202601.log"),
              "PickListWebService.Error retrieving data from ws responsebad tag date/time : "
              "01/31/26     23:58:01\n"
              "CountLineWebService.Error retrieving data from ws response\xE4 date/time : "
              "01/31/26     23:59:02\n");
    EXPECT_EQ(device.readFile("\\Harvo_XML\\Log\\Crateline_202602.log"),
              "HarvoFormView.Error loading Plant Details date/time : 02/01/26     00:00:03\n");
}

TEST(ActivityLog, LogOfAStorageCardLiesOnTheCard) {
    test::TempDeviceFolder device;
    device.addStorageCard("SD Card");
    EnsureDataFolders("SD Card");
    const auto now = LocalTimePoint(2026, 5, 2, 8, 0, 0);
    WriteActivityLog("SD Card", "x", now);
    EXPECT_TRUE(device.exists("SD Card\\Harvo_XML\\Log\\Crateline_202605.log"));
    EXPECT_FALSE(device.exists("\\Harvo_XML"));
}

TEST(ActivityLog, NothingIsWrittenWithoutTheLogFolder) {
    test::TempDeviceFolder device;
    const auto now = LocalTimePoint(2026, 5, 2, 8, 0, 0);
    // This card was never added, and the next call finds no data folders; neither call may create
    // anything, so the root stays empty.
    WriteActivityLog("Removed Card", "x", now);
    WriteActivityLog("", "x", now);
    EXPECT_TRUE(fs::is_empty(device.root()));
}

TEST(ActivityLog, TimestampUsesTheLocaleAndSurvivesAnUnknownOne) {
    const auto now = LocalTimePoint(2026, 3, 5, 14, 7, 9);
    // The last two names cannot be loaded as locales and must give the same text as "C", month
    // first: 5 March is 03/05/26.
    for (const char* name : {"C", "C.UTF-8", "xx_NOWHERE.UTF-8", "../../etc/passwd"}) {
        const ScopedLocaleEnvironment locale(name);
        EXPECT_EQ(LogTimestamp(now), "03/05/26     14:07:09") << name;
    }
}

} // namespace
} // namespace harvo
