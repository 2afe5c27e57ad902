/*
 * Checks how device paths with backslashes become host paths below the device root, which paths
 * are refused, and how the root, the program folder and the installed translations are located.
 * Creating a TempDeviceFolder makes its directory the current device root, a shared setting, so
 * HostPath resolves inside it until another one takes the root over. A refused path shows as an
 * empty optional, and a translation folder that is not found as an empty path. Tests that depend
 * on environment variables change them through a scoped guard that puts the old state back.
 */
#include "storage/device_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

TEST(DeviceFolder, DevicePathsMapUnderTheRoot) {
    test::TempDeviceFolder device;
    const struct {
        std::string devicePath;
        fs::path expected;
    } cases[] = {
        {"\\Harvo_XML\\Log\\a.xml", "Harvo_XML/Log/a.xml"},
        {"SD Card\\Harvo_XML", "SD Card/Harvo_XML"}, // a card name resolves from the root
        {"\\\\ZEVHO_English.txt", "ZEVHO_English.txt"},
        {"\\Program Files\\.\\Harvo\\", "Program Files/Harvo"},
        {"a/b\\c", "a/b/c"},
        {"\\", ""},
        {"", ""},
        {"\\dots...\\..x", "dots.../..x"},
    };
    for (const auto& c : cases) {
        const auto path = HostPath(c.devicePath);
        ASSERT_TRUE(path.has_value()) << c.devicePath;
        // For "\" and "" the result is the root itself, whose relative path is ".", so an empty
        // expectation is replaced by that.
        EXPECT_EQ(path->lexically_relative(device.root()).lexically_normal(),
                  c.expected.empty() ? fs::path(".") : c.expected)
            << c.devicePath;
    }
}

TEST(DeviceFolder, PathsThatWouldLeaveTheDeviceFolderAreRefused) {
    test::TempDeviceFolder device;
    // A ".." component is refused even where it would stay inside, as in "a\b\..". The explicit
    // length 17 keeps the null character in the last string; without it the text would end at
    // "\Harvo_XML\a", an ordinary path.
    const std::string refused[] = {
        "..",
        "\\..\\etc\\passwd",
        "SD Card\\..\\..\\x",
        "\\Harvo_XML/../../x",
        "a\\b\\..",
        std::string("\\Harvo_XML\\a\0.xml", 17),
    };
    for (const auto& devicePath : refused) {
        EXPECT_EQ(HostPath(devicePath), std::nullopt) << devicePath;
    }
}

TEST(DeviceFolder, SymbolicLinksOutOfTheDeviceFolderAreRefused) {
    test::TempDeviceFolder device;
    test::TempDeviceFolder outside; // the device root is now `outside`
    SetDeviceRoot(device.root());
    fs::create_directory_symlink(outside.root(), device.root() / "escape");
    fs::create_directory(device.root() / "inner");
    fs::create_directory_symlink(device.root() / "inner", device.root() / "alias");

    EXPECT_EQ(HostPath("\\escape\\file.txt"), std::nullopt);
    EXPECT_EQ(HostPath("\\escape"), std::nullopt);
    // A link that stays inside is accepted, and the result keeps the link's name instead of the
    // folder it points to. The file itself need not exist.
    EXPECT_EQ(HostPath("\\alias\\file.txt"), device.root() / "alias" / "file.txt");
}

// Without a backslash, or with the only one in front, the folder is "\" and not an empty string. A
// trailing backslash is simply the last one, so "a\b\" gives "a\b".
TEST(DeviceFolder, ProgramFolderIsThePathUpToItsLastBackslash) {
    const struct {
        std::string programFile;
        std::string folder;
    } cases[] = {
        {"\\Program Files\\Harvo\\Harvo.exe", "\\Program Files\\Harvo"},
        {"\\Harvo.exe", "\\"}, // a program in the root folder
        {"Harvo.exe", "\\"},
        {"", "\\"},
        {"a\\b\\", "a\\b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramFolderOf(c.programFile), c.folder) << c.programFile;
    }
    EXPECT_EQ(ProgramFolder(), "\\Program Files\\Harvo");
}

// Sets a variable, or removes it for a null value, until the end of the scope. Only the name's
// pointer is kept, so the name must outlive the object; the tests pass literals.
class EnvironmentVariable final {
public:
    EnvironmentVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // The old value is copied, because the pointer from getenv may become invalid once
            // setenv or unsetenv runs.
            m_old = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentVariable() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    // Empty means the variable was not set at all, which the destructor restores with unsetenv; a
    // variable set to "" is kept as a value.
    std::optional<std::string> m_old;
};

TEST(DeviceFolder, DefaultRootFollowsTheDataHomeAndIgnoresARelativeOne) {
    const EnvironmentVariable home("HOME", "/home/op");
    {
        const EnvironmentVariable data("XDG_DATA_HOME", "/data");
        EXPECT_EQ(DefaultDeviceRoot(), fs::path("/data/harvo/device"));
    }
    {
        const EnvironmentVariable data("XDG_DATA_HOME", "relative");
        EXPECT_EQ(DefaultDeviceRoot(), fs::path("/home/op/.local/share/harvo/device"));
    }
    {
        const EnvironmentVariable data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(DefaultDeviceRoot(), fs::path("/home/op/.local/share/harvo/device"));
    }
}

TEST(DeviceFolder, EveryStartBringsTheInstalledTranslationsAndKeepsAnAddedLanguage) {
    test::TempDeviceFolder device;
    device.writeFile("\\installed\\ZEVHO_English.txt", "lblA=A\n");
    device.writeFile("\\installed\\ZEVHO_Nederlands.txt", "lblA=\xC4\n");
    device.writeFile("\\installed\\README", "not a translation");
    const fs::path installed = device.hostPath("\\installed");
    const std::string folder = "\\Program Files\\Harvo\\";

    InstallTranslationFiles(installed);
    EXPECT_EQ(device.readFile(folder + "ZEVHO_English.txt"), "lblA=A\n");
    EXPECT_EQ(device.readFile(folder + "ZEVHO_Nederlands.txt"), "lblA=\xC4\n");
    EXPECT_FALSE(device.exists(folder + "README"));

    // An upgrade: the installed files changed, a key was added. The device
    // had been given a language of its own, lost its English file, and holds
    // an old Dutch one.
    device.writeFile("\\installed\\ZEVHO_English.txt", "lblA=A\nlblTitleStartScreen=Start\n");
    device.writeFile(folder + "ZEVHO_Nederlands.txt", "lblA=old\n");
    device.writeFile(folder + "ZEVHO_Deutsch.txt", "lblA=own\r\n");
    fs::remove(device.hostPath(folder + "ZEVHO_English.txt"));
    InstallTranslationFiles(installed);
    EXPECT_EQ(device.readFile(folder + "ZEVHO_English.txt"), "lblA=A\nlblTitleStartScreen=Start\n");
    EXPECT_EQ(device.readFile(folder + "ZEVHO_Nederlands.txt"), "lblA=\xC4\n");
    EXPECT_EQ(device.readFile(folder + "ZEVHO_Deutsch.txt"), "lblA=own\r\n");

    // An unchanged file is not written again.
    const auto written = fs::last_write_time(device.hostPath(folder + "ZEVHO_English.txt"));
    // Backdating the file by an hour makes a rewrite visible: it would set a current time, whereas
    // two writes in quick succession might carry nearly the same one.
    fs::last_write_time(device.hostPath(folder + "ZEVHO_English.txt"),
                        written - std::chrono::hours(1));
    InstallTranslationFiles(installed);
    EXPECT_EQ(fs::last_write_time(device.hostPath(folder + "ZEVHO_English.txt")),
              written - std::chrono::hours(1));
}

TEST(DeviceFolder, InstalledTranslationsAreFoundInTheBuildTreeFirst) {
    test::TempDeviceFolder scratch;
    const fs::path bin = scratch.root() / "bin";
    fs::create_directories(bin);
    EXPECT_EQ(InstalledTranslationsDir(bin), fs::path());

    fs::create_directories(scratch.root() / "share" / "harvo" / "translations");
    EXPECT_EQ(InstalledTranslationsDir(bin), scratch.root() / "share" / "harvo" / "translations");

    // The share folder still exists here, so this result proves the precedence of the folder
    // beside the program.
    fs::create_directories(bin / "translations");
    EXPECT_EQ(InstalledTranslationsDir(bin), bin / "translations");
}

} // namespace
} // namespace harvo
