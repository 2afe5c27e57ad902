/*
 * Tests the settings password and the command that sets it. SettingsPassword keeps its state in
 * one file beside the settings file: Store writes a hash there, Accepts says yes or no, and Check
 * also tells a damaged file from a wrong password. While no file exists the default counts; once
 * there is one, even a damaged one, it no longer does. The command tests run
 * RunSetSettingsPassword on a pipe and then on a pseudo-terminal, where prompts and a hidden echo
 * come into play.
 */
#include "storage/settings_password.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <sstream>
#include <string>

#include "storage/settings_password_command.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

constexpr char kPasswordFile[] = "\\Program Files\\Harvo\\Harvo.password";

TEST(SettingsPassword, LiesBesideTheSettingsFile) {
    EXPECT_EQ(SettingsPassword::FilePath(), kPasswordFile);
}

TEST(SettingsPassword, WithoutAFileOnlyTheExactDefaultIsAccepted) {
    test::TempDeviceFolder device;
    const SettingsPassword password;
    const struct {
        std::string typed;
        bool accepted;
    } cases[] = {
        {"386", true},   {"386 ", false}, {" 386", false},  {"38", false},
        {"3860", false}, {"", false},     {"386\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(password.Accepts(c.typed), c.accepted) << '"' << c.typed << '"';
    }
}

TEST(SettingsPassword, AStoredPasswordReplacesTheDefaultAndIsNeverWrittenInTheClear) {
    test::TempDeviceFolder device;
    // The object can be const although Store is called on it: the password is kept in the file, so
    // a fresh SettingsPassword sees what another one stored.
    const SettingsPassword password;
    ASSERT_EQ(password.Store("Lager 7"), SettingsPassword::StoreResult::Stored);

    const std::string file = device.readFile(kPasswordFile);
    // With position 0, rfind matches only at the start of the text, so this asks whether the file
    // begins with the Argon2id mark.
    EXPECT_EQ(file.rfind("$argon2id$", 0), 0u) << file;
    EXPECT_EQ(file.find("Lager 7"), std::string::npos);
    EXPECT_EQ(file.find("Lager"), std::string::npos);

    EXPECT_TRUE(password.Accepts("Lager 7"));
    for (const char* wrong : {"386", "lager 7", "Lager 7 ", "Lager7", ""}) {
        EXPECT_FALSE(password.Accepts(wrong)) << wrong;
    }

    // Setting it again replaces the hash; the old password stops working.
    ASSERT_EQ(password.Store("Nieuw"), SettingsPassword::StoreResult::Stored);
    EXPECT_TRUE(password.Accepts("Nieuw"));
    EXPECT_FALSE(password.Accepts("Lager 7"));
}

TEST(SettingsPassword, AnEmptyOrUntypeablePasswordIsRefusedAndChangesNothing) {
    test::TempDeviceFolder device;
    const SettingsPassword password;
    EXPECT_EQ(password.Store(""), SettingsPassword::StoreResult::Empty);
    EXPECT_EQ(password.Store("tab\there"), SettingsPassword::StoreResult::ControlCharacter);
    // The length 4 keeps the NUL in the string; without it the text would end at "nul" and be a
    // password like any other.
    EXPECT_EQ(password.Store(std::string("nul\0", 4)),
              SettingsPassword::StoreResult::ControlCharacter);
    // A refused password must not leave a file behind, as even an empty one would switch off the
    // default.
    EXPECT_FALSE(device.exists(kPasswordFile));
    EXPECT_TRUE(password.Accepts("386"));
}

// The salt and hash of a real Argon2id string, behind whatever parameters.
const std::string kHashTail =
    "$6/Jl4PHJJVXROE853nkPPw$6YgJ4hb6T9bo0Ny9sf6GgGuA2toyE+hixqnrTMrHrx0\n";

TEST(SettingsPassword, ADamagedFileAcceptsNothingNotEvenTheDefault) {
    const struct {
        const char* name;
        // In a hash string m is the memory in KiB, t the number of passes and p the lanes, so
        // m=1048576 asks for 1 GiB. The argon2i row comes to 32768 x 4 = 131072, the same memory
        // times passes as m=65536,t=2, and is refused all the same.
        std::string content;
        std::string tried;
    } cases[] = {
        {"empty file", "", "386"},
        {"password in the clear", "386\n", "386"},
        {"cut-off hash", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA\n", "386"},
        {"too long", std::string(2000, 'a'), "386"},
        // Parameters that cost more than the hashes the program writes are
        // not verified: these held the screen 10 s and took 1 GB.
        {"costly hash", "$argon2id$v=19$m=1048576,t=16,p=1" + kHashTail, "386"},
        {"more passes", "$argon2id$v=19$m=65536,t=3,p=1" + kHashTail, "386"},
        {"more lanes", "$argon2id$v=19$m=65536,t=2,p=4" + kHashTail, "386"},
        {"another algorithm", "$argon2i$v=19$m=32768,t=4,p=1" + kHashTail, "386"},
    };
    for (const auto& c : cases) {
        test::TempDeviceFolder device;
        device.writeFile(kPasswordFile, c.content);
        EXPECT_FALSE(SettingsPassword().Accepts(c.tried)) << c.name;
        // The file's own content is tried too: a file holding "386" in the clear must not be
        // compared with the input as plain text.
        EXPECT_FALSE(SettingsPassword().Accepts(c.content)) << c.name;
        // Told apart from a wrong password, so the operator learns how to
        // set it again.
        EXPECT_EQ(SettingsPassword().Check(c.tried), SettingsPassword::Verdict::FileDamaged)
            << c.name;
    }

    test::TempDeviceFolder device;
    std::filesystem::create_directories(device.hostPath(kPasswordFile));
    EXPECT_FALSE(SettingsPassword().Accepts("386")) << "a folder in its place";
    EXPECT_EQ(SettingsPassword().Check("386"), SettingsPassword::Verdict::FileDamaged);
}

TEST(SettingsPassword, AWrongPasswordIsRefusedNotTakenForADamagedFile) {
    test::TempDeviceFolder device;
    // No file exists yet, which means that the default is in force and not that something is
    // damaged.
    EXPECT_EQ(SettingsPassword().Check("38"), SettingsPassword::Verdict::Refused);
    ASSERT_EQ(SettingsPassword().Store("Lager 7"), SettingsPassword::StoreResult::Stored);
    EXPECT_EQ(SettingsPassword().Check("386"), SettingsPassword::Verdict::Refused);
    EXPECT_EQ(SettingsPassword().Check("Lager 7"), SettingsPassword::Verdict::Accepted);
}

// The command reading from a pipe, as when the input is not a terminal.
struct CommandRun {
    // Neither 0 nor 1, so a run that never took place matches no expected status.
    int status = -1;
    std::string out;
    std::string err;
};

// The whole input is written before the command starts, in the same thread, so it has to fit in
// the pipe's buffer; the longest case is 1026 bytes. Closing the writing end first lets the
// command see the end of the input instead of waiting for more.
CommandRun RunWithInput(const std::string& input) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    std::ostringstream out;
    std::ostringstream err;
    CommandRun run;
    run.status = RunSetSettingsPassword(fds[0], SettingsPassword(), out, err);
    ::close(fds[0]);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The hash file of the password "old", made once: hashing is slow on purpose.
const std::string& OldPasswordFile() {
    // A function-local static is initialised on the first call only. That call comes while the
    // test's own device folder exists, so the two are nested, and the inner one is gone again when
    // the lambda returns.
    static const std::string file = [] {
        test::TempDeviceFolder device;
        EXPECT_EQ(SettingsPassword().Store("old"), SettingsPassword::StoreResult::Stored);
        return device.readFile(kPasswordFile);
    }();
    return file;
}

TEST(SetSettingsPasswordCommand, TakesTwoMatchingLinesFromInputThatIsNoTerminal) {
    const struct {
        const char* name;
        std::string input;
        std::optional<std::string> stored; // none: the old password stays
        std::string message;
    } cases[] = {
        {"two lines", "Geheim\nGeheim\n", "Geheim", "changed"},
        {"last line without a line feed", "Geheim\nGeheim", "Geheim", "changed"},
        {"CR LF line ends", "Geheim\r\nGeheim\r\n", "Geheim", "changed"},
        {"spaces are part of it", " Ge heim \n Ge heim \n", " Ge heim ", "changed"},
        {"empty", "\n\n", std::nullopt, "must not be empty"},
        {"the two differ", "Geheim\ngeheim\n", std::nullopt, "differ"},
        {"one line only", "Geheim\n", std::nullopt, "two lines"},
        {"no input", "", std::nullopt, "two lines"},
        {"a tab", "a\tb\na\tb\n", std::nullopt, "control characters"},
        {"too long", std::string(1025, 'x') + "\n", std::nullopt, "longer than"},
    };
    for (const auto& c : cases) {
        test::TempDeviceFolder device;
        device.writeFile(kPasswordFile, OldPasswordFile());
        const CommandRun run = RunWithInput(c.input);
        const SettingsPassword now;
        if (c.stored) {
            EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
            EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ": " << run.out;
            EXPECT_TRUE(now.Accepts(*c.stored)) << c.name;
            EXPECT_FALSE(now.Accepts("old")) << c.name;
        } else {
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
            EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << c.name;
            EXPECT_TRUE(now.Accepts("old")) << c.name;
        }
        // No message ever repeats the password.
        if (c.input.size() > 2) {
            // Inputs of up to two bytes are left out because their first line is empty, and an
            // empty string is found in any text.
            const std::string typed = c.input.substr(0, c.input.find('\n'));
            EXPECT_EQ((run.out + run.err).find(typed), std::string::npos) << c.name;
        }
    }
}

// Reads what the program wrote to the terminal until `marker` shows; fails
// after ten seconds without new output rather than hanging the test.
std::string ReadTerminalUntil(int master, std::string_view marker) {
    std::string seen;
    // The marker may arrive in two pieces, so the search covers all the text so far and not just
    // the last piece.
    while (seen.find(marker) == std::string::npos) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 10000) != 1) {
            ADD_FAILURE() << "no \"" << marker << "\" on the terminal; saw: " << seen;
            return seen;
        }
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            ADD_FAILURE() << "terminal closed; saw: " << seen;
            return seen;
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
}

TEST(SetSettingsPasswordCommand, OnATerminalPromptsTwiceWithoutEchoAndRestoresTheEcho) {
    test::TempDeviceFolder device;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);

    std::ostringstream out;
    std::ostringstream err;
    // The command blocks while it waits for input, so it runs in a thread of its own and this one
    // plays the user at the master side.
    auto run = std::async(std::launch::async, [&] {
        return RunSetSettingsPassword(slave, SettingsPassword(), out, err);
    });
    // Nothing is typed before the prompt shows: text that arrives while the echo is still on would
    // be repeated by the terminal and found below.
    std::string terminal = ReadTerminalUntil(master, "New settings password: ");
    ASSERT_EQ(::write(master, "Stil 42\n", 8), 8);
    terminal += ReadTerminalUntil(master, "Repeat the new settings password: ");
    ASSERT_EQ(::write(master, "Stil 42\n", 8), 8);
    // Waits for the command to end, so err, the terminal's output and its settings are final from
    // here on.
    ASSERT_EQ(run.get(), 0) << err.str();

    // Whatever the terminal still holds came before the command ended.
    for (pollfd fd{master, POLLIN, 0}; ::poll(&fd, 1, 0) == 1;) {
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        terminal.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(terminal.find("Stil"), std::string::npos) << terminal;
    EXPECT_TRUE(SettingsPassword().Accepts("Stil 42"));

    termios after{};
    // The test's own slave descriptor is still open, so the terminal's settings can be read after
    // the command is done.
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    ::close(slave);
    ::close(master);
}

} // namespace
} // namespace harvo
