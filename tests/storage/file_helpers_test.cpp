/*
 * Exercises the file functions on real files in a temporary device folder: reading and writing
 * with code page conversion, atomic replacement, storage card detection, moving and deleting, and
 * the sweep of leftover temporary files. Tests prepare files through TempDeviceFolder, call the
 * helper with a device path, then compare raw bytes or folder listings, so a stray temporary file
 * shows up as an extra name. Device paths resolve against a shared root, which each new
 * TempDeviceFolder points at itself. Some tests fork a child or mount a small file system to
 * provoke real failures, and those that mount skip where that is not possible.
 */
#include "storage/file_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "storage/code_page.h"
#include "storage/device_folder.h"
#include "support/small_file_system.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

// Lists files, folders and dot files alike, so leftover temporary files are seen too. Sorting is
// needed because directory_iterator gives no fixed order; capitals sort before small letters, so
// "Log" comes before "a.xml". A missing folder throws and fails the test.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes are read as Windows-1252 and returned as UTF-8: E4 becomes C3 A4 and 80 becomes E2 82 AC,
// while line ends stay as they are. A caller cannot tell a missing, unreadable or refused file
// from an empty one.
TEST(FileHelpers, ReadWholeFileConvertsTheCodePageAndReadsFailuresAsEmpty) {
    test::TempDeviceFolder device;
    device.writeFile("\\a.txt", "K=\xE4\x80\r\nL=1\n");
    device.writeFile("\\empty.txt", "");
    fs::create_directory(device.root() / "folder");
    const struct {
        std::string devicePath;
        std::string expected;
    } cases[] = {
        {"\\a.txt", "K=\xC3\xA4\xE2\x82\xAC\r\nL=1\n"},
        {"\\empty.txt", ""},
        {"\\missing.txt", ""},
        {"\\folder", ""}, // opens, but cannot be read to its end
        {"\\..\\a.txt", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadWholeFile(c.devicePath), c.expected) << c.devicePath;
    }
    EXPECT_TRUE(FileExists("\\a.txt"));
    EXPECT_FALSE(FileExists("\\folder"));
    EXPECT_FALSE(FileExists("\\missing.txt"));
}

TEST(FileHelpers, OnlyFilesReadForTranslationsAreUtf8BehindAByteOrderMark) {
    // A settings file is written back from what was read: with the mark it
    // still reads as Windows-1252, so rewriting it keeps every byte.
    test::TempDeviceFolder device;
    // The literal is split before the "e" because that letter is a hex digit and would otherwise
    // be taken into the escape \x8C.
    const std::string marked = "\xEF\xBB\xBFLanguage=\xC4\x8C"
                               "e\xC5\xA1tina\n";
    device.writeFile("\\marked.txt", marked);
    // By default the three bytes of the mark are converted like other characters and stay in the
    // text.
    EXPECT_EQ(ReadWholeFile("\\marked.txt"), Windows1252ToUtf8(marked));
    EXPECT_EQ(ReadWholeFile("\\marked.txt", FileText::Windows1252OrMarkedUtf8), "Language=\xC4\x8C"
                                                                                "e\xC5\xA1tina\n");
    // Without a mark the translation mode falls back to Windows-1252, so a lone E4 still becomes
    // C3 A4.
    device.writeFile("\\plain.txt", "K=\xE4\n");
    EXPECT_EQ(ReadWholeFile("\\plain.txt", FileText::Windows1252OrMarkedUtf8), "K=\xC3\xA4\n");
}

TEST(FileHelpers, ReadWholeFileReadsLargeFilesWhole) {
    test::TempDeviceFolder device;
    std::string bytes;
    for (int i = 0; i < 300000; ++i) {
        // Plain ASCII is unchanged by the conversion, so the text must equal the bytes. The
        // pattern repeats every 26 characters, which does not divide a power-of-two buffer size,
        // so a block of such a size in the wrong place would show.
        bytes += static_cast<char>('a' + i % 26);
    }
    device.writeFile("\\big.txt", bytes);
    EXPECT_EQ(ReadWholeFile("\\big.txt"), bytes);
}

TEST(FileHelpers, WriteTextFileReplacesTheFileInTheCodePage) {
    // Diagnostics are replaced as whole as durable files, only not flushed.
    for (const Durability durability : {Durability::Durable, Durability::Diagnostic}) {
        test::TempDeviceFolder device;
        // The old content is longer than the 10 bytes that replace it, so a write over the old
        // file without truncation would leave a visible tail.
        device.writeFile("\\Harvo_XML\\Log\\r.xml", "an older and much longer content");

        // The first two characters exist in Windows-1252 and become the single bytes E4 and 80;
        // the third does not and is written as "?".
        WriteTextFile("\\Harvo_XML\\Log\\r.xml", "<a>\xC3\xA4\xE2\x82\xAC\xE4\xB8\xAD</a>",
                      durability);
        EXPECT_EQ(device.readFile("\\Harvo_XML\\Log\\r.xml"), "<a>\xE4\x80?</a>");

        // The string holds 10 characters with a null after the fifth. Writing stops at that null,
        // so only "up to" reaches the file.
        WriteTextFile("\\Harvo_XML\\Log\\r.xml", std::string("up to\0here", 10), durability);
        EXPECT_EQ(device.readFile("\\Harvo_XML\\Log\\r.xml"), "up to");

        WriteTextFile("\\Harvo_XML\\Log\\new.xml", "first", durability);
        EXPECT_EQ(device.readFile("\\Harvo_XML\\Log\\new.xml"), "first");

        // No temporary file is left beside them.
        EXPECT_EQ(Names(device.hostPath("\\Harvo_XML\\Log")),
                  (std::vector<std::string>{"new.xml", "r.xml"}));
    }
}

TEST(FileHelpers, WriteTextFileIntoAMissingFolderOrOutsideWritesNothing) {
    test::TempDeviceFolder device;
    // The parent folder is not created on demand: callers need the folder in place before they
    // write, or nothing is stored.
    WriteTextFile("\\NoSuchFolder\\a.xml", "x");
    WriteTextFile("\\..\\escaped.xml", "x");
    EXPECT_FALSE(device.exists("\\NoSuchFolder"));
    EXPECT_FALSE(fs::exists(device.root().parent_path() / "escaped.xml"));
}

TEST(FileHelpers, AReplaceThatFailsLeavesTheOldFileWhole) {
    for (const Durability durability : {Durability::Durable, Durability::Diagnostic}) {
        test::TempDeviceFolder device;
        // A directory cannot be replaced by a file, not even by root.
        device.writeFile("\\target\\inside.txt", "kept");
        EXPECT_FALSE(ReplaceFileAtomically(device.hostPath("\\target"), "new", durability));
        EXPECT_EQ(device.readFile("\\target\\inside.txt"), "kept");
        // The listing of the parent also shows that the failed attempt left no temporary file
        // beside the target.
        EXPECT_EQ(Names(device.root()), std::vector<std::string>{"target"});

        EXPECT_FALSE(ReplaceFileAtomically(device.hostPath("\\missing\\a.txt"), "new", durability));
        EXPECT_FALSE(ReplaceFileAtomically(fs::path(), "new", durability));
    }
}

TEST(FileHelpers, AReplacedFileKeepsItsPermissions) {
    for (const Durability durability : {Durability::Durable, Durability::Diagnostic}) {
        test::TempDeviceFolder device;
        device.writeFile("\\Harvo.properties", "old");
        const fs::path path = device.hostPath("\\Harvo.properties");
        // New content arrives in a newly created file that takes the old one's place, so the
        // narrow owner-only permissions survive only if they are carried over. Otherwise a private
        // file could become readable to others after a save.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

        ASSERT_TRUE(ReplaceFileAtomically(path, "new", durability));
        EXPECT_EQ(device.readFile("\\Harvo.properties"), "new");
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A location is a single folder name, and an empty result stands for main memory. Slashes, null
// characters and two dots in a row are refused, so "SD..Card" fails although it is no parent
// reference, while the single dot in "Storage Card.2" is fine.
TEST(FileHelpers, UnusableStorageLocationsMeanMainMemory) {
    const struct {
        std::string location;
        std::string usable;
    } cases[] = {
        {"", ""},
        {"SD Card", "SD Card"},
        {"Storage Card.2", "Storage Card.2"},
        {"..", ""},
        {"SD..Card", ""},
        {"/etc", ""},
        {"a/b", ""},
        {std::string("SD\0Card", 7), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsableStorageLocation(c.location), c.usable) << c.location;
    }
}

TEST(FileHelpers, DataFoldersAreMadeOnThePresentLocationOnly) {
    test::TempDeviceFolder device;
    device.addStorageCard("SD Card");

    EnsureDataFolders("");
    EnsureDataFolders("SD Card");
    // A card that is not present must not be replaced by an ordinary folder of its name, as data
    // would then land in main memory under the card's name.
    EnsureDataFolders("Removed Card");
    EnsureDataFolders("../outside");

    EXPECT_TRUE(fs::is_directory(device.hostPath("\\Harvo_XML\\Log")));
    EXPECT_TRUE(fs::is_directory(device.hostPath("SD Card\\Harvo_XML\\Log")));
    EXPECT_FALSE(device.exists("Removed Card"));
    EXPECT_FALSE(fs::exists(device.root().parent_path() / "outside"));
}

TEST(FileHelpers, DataFoldersAreMadeInANewDeviceFolder) {
    test::TempDeviceFolder device;
    // Neither level of this root exists yet, so the call has to create the root itself as well as
    // the data folders.
    SetDeviceRoot(device.root() / "fresh" / "device");
    EnsureDataFolders("");
    EXPECT_TRUE(fs::is_directory(device.root() / "fresh" / "device" / "Harvo_XML" / "Log"));
    SetDeviceRoot(device.root());
}

// Only a real folder directly below the root counts, and it must hold a regular file named
// ".storage-card" or be a mount point. A marker in the root itself, a file whose name merely ends
// that way, and a link to a card are all ignored.
TEST(FileHelpers, StorageCardsAreMarkedFoldersOrMountPoints) {
    test::TempDeviceFolder device;
    device.addStorageCard("SD Card");
    fs::create_directory(device.root() / "Program Files");
    device.writeFile("\\.storage-card", "");
    device.writeFile("\\file.storage-card", "");
    device.writeFile("\\NotACard\\.storage-card\\x", ""); // a folder is no marker
    fs::create_directory_symlink(device.root() / "SD Card", device.root() / "Linked Card");

    EXPECT_EQ(StorageCardNames(), std::vector<std::string>{"SD Card"});

    // On Linux /proc is a mount point without a marker file, so it tests the mount rule without
    // needing the right to mount. The check for /proc/self leaves this out where it is not
    // mounted.
    if (fs::is_directory("/proc/self")) {
        EXPECT_TRUE(IsStorageCardEntry(fs::directory_entry("/proc")));
    }
}

// The comparison is exact in case and spaces. An existing folder without a marker counts as
// missing, and so does the empty name, although that name selects main memory elsewhere.
TEST(FileHelpers, AStorageCardIsMissingUnlessPresentUnderExactlyItsName) {
    test::TempDeviceFolder device;
    device.addStorageCard("SD Card");
    fs::create_directory(device.root() / "Plain");
    const struct {
        std::string location;
        bool missing;
    } cases[] = {
        {"SD Card", false}, {"", true},      {"sd card", true},    {"SD Card ", true},
        {"Plain", true},    {"Other", true}, {"SD Card/..", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorageCardMissing(c.location), c.missing) << c.location;
    }
}

TEST(FileHelpers, DeleteFilesInFolderKeepsSubFolders) {
    test::TempDeviceFolder device;
    device.writeFile("SD Card\\Harvo_XML\\a.xml", "a");
    // A file without an extension has to go as well, so deletion must not depend on a dot in the
    // name.
    device.writeFile("SD Card\\Harvo_XML\\noextension", "b");
    device.writeFile("SD Card\\Harvo_XML\\Log\\c.log", "c");
    fs::create_directory(device.hostPath("SD Card\\Harvo_XML\\Empty"));

    DeleteFilesInFolder("SD Card\\Harvo_XML\\");
    EXPECT_EQ(Names(device.hostPath("SD Card\\Harvo_XML")),
              (std::vector<std::string>{"Empty", "Log"}));
    EXPECT_EQ(device.readFile("SD Card\\Harvo_XML\\Log\\c.log"), "c");
}

TEST(FileHelpers, MoveFolderEntriesMovesFilesAndFoldersButReplacesNothing) {
    test::TempDeviceFolder device;
    device.writeFile("\\Harvo_XML\\a.xml", "a");
    device.writeFile("\\Harvo_XML\\same.xml", "from main memory");
    device.writeFile("\\Harvo_XML\\Log\\Crateline_202601.log", "log");
    // This also creates the target folder, which the move needs: it does not create one itself.
    device.writeFile("SD Card\\Harvo_XML\\same.xml", "already on the card");

    MoveFolderEntries("\\Harvo_XML\\", "SD Card\\Harvo_XML\\");

    EXPECT_EQ(device.readFile("SD Card\\Harvo_XML\\a.xml"), "a");
    EXPECT_EQ(device.readFile("SD Card\\Harvo_XML\\Log\\Crateline_202601.log"), "log");
    EXPECT_EQ(device.readFile("SD Card\\Harvo_XML\\same.xml"), "already on the card");
    EXPECT_EQ(device.readFile("\\Harvo_XML\\same.xml"), "from main memory");
    // The entry whose name was taken stays at the source, so neither version is lost and the
    // source folder may be left non-empty after a move.
    EXPECT_EQ(Names(device.hostPath("\\Harvo_XML")), std::vector<std::string>{"same.xml"});
}

TEST(FileHelpers, MoveFolderEntriesWithNothingToMoveCreatesNothing) {
    test::TempDeviceFolder device;
    fs::create_directory(device.root() / "Harvo_XML");
    MoveFolderEntries("\\Harvo_XML\\", "SD Card\\Harvo_XML\\");
    MoveFolderEntries("\\Missing\\", "\\Harvo_XML\\");
    EXPECT_FALSE(device.exists("SD Card"));
    EXPECT_TRUE(fs::is_empty(device.root() / "Harvo_XML"));

    // Into a folder that does not exist every entry stays where it is.
    device.writeFile("\\Harvo_XML\\a.xml", "a");
    MoveFolderEntries("\\Harvo_XML\\", "SD Card\\Harvo_XML\\");
    EXPECT_EQ(device.readFile("\\Harvo_XML\\a.xml"), "a");
}

// A real file system mounted as a storage card; tests that need one skip
// where mounting is not allowed.
class MountedCard final {
public:
    explicit MountedCard(const fs::path& folder) : m_folder(folder) {
        fs::create_directories(folder);
        // Mounting usually needs special rights, so a failure is only recorded and the test
        // decides whether to skip. The file system lives in memory and is limited to 4 MB.
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") == 0;
    }
    ~MountedCard() {
        // Unmounting after a failed mount could hit something else mounted there. MNT_DETACH takes
        // the mount out of the tree at once, even if a file on it is still open.
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    // A copy would unmount the same folder a second time.
    MountedCard(const MountedCard&) = delete;
    MountedCard& operator=(const MountedCard&) = delete;

    bool mounted() const { return m_mounted; }

private:
    fs::path m_folder;
    bool m_mounted = false;
};

TEST(FileHelpers, AMountedCardIsFoundAndEntriesMoveOntoItAndBack) {
    test::TempDeviceFolder device;
    // Declared after the device folder, so it is destroyed first and the card is unmounted before
    // the device folder's own destructor runs.
    const MountedCard card(device.root() / "SD Card");
    if (!card.mounted()) {
        GTEST_SKIP() << "mounting a file system is not allowed here";
    }
    EXPECT_EQ(StorageCardNames(), std::vector<std::string>{"SD Card"});
    EXPECT_FALSE(StorageCardMissing("SD Card"));

    device.writeFile("\\Harvo_XML\\a.xml", "a");
    device.writeFile("\\Harvo_XML\\same.xml", "from main memory");
    device.writeFile("\\Harvo_XML\\Log\\Crateline_202601.log", "log");
    device.writeFile("SD Card\\Harvo_XML\\same.xml", "already on the card");

    // Source and target are now different file systems, where a plain rename fails, so files and
    // whole folders have to be copied and then removed from the source. The outcome must match a
    // move within one file system.
    MoveFolderEntries("\\Harvo_XML\\", "SD Card\\Harvo_XML\\");
    EXPECT_EQ(device.readFile("SD Card\\Harvo_XML\\a.xml"), "a");
    EXPECT_EQ(device.readFile("SD Card\\Harvo_XML\\Log\\Crateline_202601.log"), "log");
    EXPECT_EQ(device.readFile("SD Card\\Harvo_XML\\same.xml"), "already on the card");
    EXPECT_EQ(Names(device.hostPath("\\Harvo_XML")), std::vector<std::string>{"same.xml"});
    EXPECT_EQ(Names(device.hostPath("SD Card\\Harvo_XML")),
              (std::vector<std::string>{"Log", "a.xml", "same.xml"}));

    // With the duplicate gone from main memory nothing blocks the way back, and all three entries
    // return.
    fs::remove(device.hostPath("\\Harvo_XML\\same.xml"));
    MoveFolderEntries("SD Card\\Harvo_XML\\", "\\Harvo_XML\\");
    EXPECT_EQ(Names(device.hostPath("\\Harvo_XML")),
              (std::vector<std::string>{"Log", "a.xml", "same.xml"}));
    EXPECT_TRUE(fs::is_empty(device.hostPath("SD Card\\Harvo_XML")));
}

TEST(FileHelpers, DeleteDeviceFileRemovesOnlyFiles) {
    test::TempDeviceFolder device;
    device.writeFile("\\Harvo_XML\\Log\\ErrDownload.xml", "fault");
    DeleteDeviceFile("\\Harvo_XML\\Log\\ErrDownload.xml");
    DeleteDeviceFile("\\Harvo_XML\\Log\\ErrDownload.xml"); // missing: no error
    // The log folder is empty by now, so a plain remove would succeed on it; it stays only because
    // folders are left alone.
    DeleteDeviceFile("\\Harvo_XML\\Log");
    EXPECT_FALSE(device.exists("\\Harvo_XML\\Log\\ErrDownload.xml"));
    EXPECT_TRUE(device.exists("\\Harvo_XML\\Log"));
}

TEST(FileHelpers, ARepeatedDeleteStillSeesAFileThatCameBackAndNeverLeavesTheFolder) {
    constexpr char kFault[] = "\\Harvo_XML\\Log\\ErrDownload.xml";
    test::TempDeviceFolder device;
    device.writeFile("\\Harvo_XML\\Log\\other.xml", "x");
    // This first call finds nothing. The later ones must look at the disk again and not rely on
    // that result.
    DeleteDeviceFile(kFault); // missing
    device.writeFile(kFault, "a new fault");
    DeleteDeviceFile(kFault);
    EXPECT_FALSE(device.exists(kFault)) << "a file written since the last delete must go";

    // The log folder turned into a link to a folder outside the device
    // folder that holds a file of the same name: it must stay.
    const fs::path outside =
        device.root().parent_path() / (device.root().filename().string() + "-out");
    fs::create_directories(outside);
    std::ofstream(outside / "ErrDownload.xml") << "not ours";
    // The real folder has to go first, because a link cannot be created where an entry already
    // exists.
    fs::remove_all(device.hostPath("\\Harvo_XML\\Log"));
    fs::create_directory_symlink(outside, device.hostPath("\\Harvo_XML\\Log"));
    // The folder was an ordinary one during the earlier calls, so a path accepted before must be
    // checked again at each delete.
    DeleteDeviceFile(kFault);
    EXPECT_TRUE(fs::exists(outside / "ErrDownload.xml"));
    fs::remove_all(outside);
}

// The id of a process that has ended: a child that exited and was reaped.
pid_t EndedProcess() {
    // The child leaves through _exit, which skips the exit handlers and buffered output it shares
    // with the test program. Waiting for it matters: until it is reaped, an ended child still
    // occupies its process id and would look alive.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(FileHelpers, StaleTemporaryFilesOfTheProgramsPatternGoAndAllElseStays) {
    test::TempDeviceFolder device;
    const std::string ended = std::to_string(EndedProcess());
    // Files that carry this process's own id are removed too, so the sweep belongs at the start of
    // the program, before it writes any files itself.
    const std::string self = std::to_string(::getpid());
    // Process 1 always runs: its files may still be written.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".Harvo.properties.tmp-" + ended + "-3-0a1b2c3d", true},
        {".Harvo.properties.tmp-" + self + "-0-ffffffff", true}, // a crash before this start
        {".Log.tmp-" + ended + "-1-00000000", true},             // a folder copied to a card
        {".Harvo.properties.tmp-1-3-0a1b2c3d", false},
        {"Harvo.properties.tmp-" + ended + "-3-0a1b2c3d", false},  // no leading dot
        {".Harvo.properties.tmp-" + ended + "-3-0a1b2c3", false},  // seven hex digits
        {".Harvo.properties.tmp-" + ended + "-3-0A1B2C3D", false}, // not our hex
        {".Harvo.properties.tmp-" + ended + "-x-0a1b2c3d", false},
        {".tmp-" + ended + "-3-0a1b2c3d", false},
        {".Harvo.properties", false},
        {"Harvo.properties", false},
    };
    for (const auto& c : cases) {
        device.writeFile("\\Program Files\\Harvo\\" + c.name, "x");
        device.writeFile("\\Harvo_XML\\Log\\" + c.name, "x");
    }
    // A temporary entry can also be a folder, as left by an interrupted copy, and it must go
    // together with its contents.
    device.writeFile("\\Harvo_XML\\Log\\.Log.tmp-" + ended + "-2-00000000\\inner.xml", "x");
    device.addStorageCard("SD Card");
    device.writeFile("SD Card\\Harvo_XML\\.a.xml.tmp-" + ended + "-0-12345678", "x");

    RemoveStaleTemporaryFilesOnDevice();

    for (const auto& c : cases) {
        EXPECT_EQ(device.exists("\\Program Files\\Harvo\\" + c.name), !c.removed) << c.name;
        EXPECT_EQ(device.exists("\\Harvo_XML\\Log\\" + c.name), !c.removed) << c.name;
        // The name check looks at the pattern alone and not at whether the process still runs. The
        // file of process 1 therefore counts as temporary although the sweep keeps it.
        EXPECT_EQ(IsTemporaryFileName(c.name),
                  c.name.starts_with(".Harvo.properties.tmp-1-") || c.removed)
            << c.name;
    }
    EXPECT_FALSE(device.exists("\\Harvo_XML\\Log\\.Log.tmp-" + ended + "-2-00000000"));
    EXPECT_FALSE(device.exists("SD Card\\Harvo_XML\\.a.xml.tmp-" + ended + "-0-12345678"));
}

TEST(FileHelpers, WhatAnInterruptedSaveLeftGoesAtTheNextStart) {
    test::TempDeviceFolder device;
    device.writeFile("\\Program Files\\Harvo\\Harvo.properties", "Language=English\n");
    // A child killed in the middle of writing the new file, as a power cut or
    // a kill -9 would stop it: the file size limit stops its write half-way.
    for (int run = 0; run < 3; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The child tries to write 8192 bytes but may write only 1024 to a file. Going past
            // that raises SIGXFSZ, whose default action ends the process at once, with no chance
            // to clean up.
            const rlimit size{1024, 1024};
            // That signal would normally also dump core, which a limit of zero prevents.
            const rlimit core{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::setrlimit(RLIMIT_CORE, &core);
            ::signal(SIGXFSZ, SIG_DFL);
            WriteTextFile("\\Program Files\\Harvo\\Harvo.properties", std::string(8192, 'n'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A normal exit would mean the save had completed, and the rest of the test would then
        // prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not interrupted";
    }
    const auto names = Names(device.hostPath("\\Program Files\\Harvo"));
    // The untouched settings file plus one leftover from each of the three runs. Every attempt
    // uses a name of its own, so leftovers pile up until the sweep.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) { return IsTemporaryFileName(name); }),
              3);

    // The children have been reaped by waitpid, so their ids no longer belong to running processes
    // and their files count as stale.
    RemoveStaleTemporaryFilesOnDevice();
    EXPECT_EQ(Names(device.hostPath("\\Program Files\\Harvo")),
              std::vector<std::string>{"Harvo.properties"});
    EXPECT_EQ(device.readFile("\\Program Files\\Harvo\\Harvo.properties"), "Language=English\n");
}

TEST(FileHelpers, AReplaceOnAFullOrReadOnlyDiskTellsWhyAndKeepsTheOldFile) {
    enum class Fault { Full, ReadOnly };
    const struct {
        Fault fault;
        std::errc expected;
    } cases[] = {{Fault::Full, std::errc::no_space_on_device},
                 {Fault::ReadOnly, std::errc::read_only_file_system}};
    for (const auto& c : cases) {
        test::TempDeviceFolder device;
        test::SmallFileSystem disk(device.root() / "disk", 64);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.problem();
        }
        // The old file must be written before the disk is filled or made read-only, since neither
        // state would let it be created afterwards.
        device.writeFile("\\disk\\file.txt", "old");
        if (c.fault == Fault::Full) {
            disk.Fill();
        } else {
            ASSERT_TRUE(disk.SetReadOnly(true));
        }
        std::error_code error;
        EXPECT_FALSE(ReplaceFileAtomically(device.hostPath("\\disk\\file.txt"),
                                           std::string(16384, 'n'), error));
        EXPECT_EQ(error, c.expected) << error.message();
        // The result is an error value that compares with std::errc and tests as false on success,
        // which is why the final successful write below is checked with EXPECT_FALSE.
        EXPECT_EQ(WriteTextFile("\\disk\\file.txt", std::string(16384, 'n')), c.expected);
        EXPECT_EQ(device.readFile("\\disk\\file.txt"), "old");
        // Both faults are undone whichever was set, so that the last write can succeed and show
        // that the earlier failure did no lasting harm.
        disk.SetReadOnly(false);
        disk.Free();
        EXPECT_EQ(Names(device.root() / "disk"), std::vector<std::string>{"file.txt"})
            << "no temporary file stays behind";
        EXPECT_FALSE(WriteTextFile("\\disk\\file.txt", "new"));
        EXPECT_EQ(device.readFile("\\disk\\file.txt"), "new");
    }
}

} // namespace
} // namespace harvo
