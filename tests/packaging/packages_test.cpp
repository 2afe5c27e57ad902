// The Debian packages harvo and harvo-server as an administrator meets them:
// what they hold and depend on, what lintian says, both programs started from
// the unpacked files, and the service unit as systemd reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "child_server.h"
#include "client_answer.h"
#include "client_requests.h"
#include "http_client.h"
#include "test_server.h"

// Runs the built packages through the real tools and checks their output, exit status and files.
// Shell carries nearly every outside command, and Package finds the .deb that the tests hand to
// those tools. Two of the tests build a ScratchRoot, which unpacks both packages into one tree,
// and they stop at once if that failed, since all later paths point into it. The graphical client
// is the exception to Shell: it is spawned directly with an edited environment, watched through
// inotify until its settings file appears, and then ended.
extern char** environ;

namespace harvo::server::testing {
namespace {

namespace fs = std::filesystem;

// A status of -1 stands for a command that could not be started or did not exit by itself, so a
// comparison with 0 fails for those cases too.
struct ProcessRun {
    int status = -1;
    std::string output;
};

// Runs a shell command and captures its standard output; standard error goes
// to the test's log.
ProcessRun Shell(const std::string& command) {
    ProcessRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    // fread returns 0 at the end of the output or on an error, which ends the loop. Appending
    // exactly n bytes keeps output that holds NUL bytes and never reads the stale rest of the
    // buffer.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not an exit code: an exit with 2 has to be unpacked by
    // WEXITSTATUS to read as 2. A shell killed by a signal has no exit code and becomes -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep the shell from splitting a path at spaces or expanding characters such as $
// in it. The path itself must hold no single quote, which would end the quoting early.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Binary mode keeps the bytes as they are, which the comparison of translations needs. A file that
// cannot be opened reads as an empty string, with no error raised.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path SourceDir() {
    // The environment variable wins over the folder compiled in, so the tests can run against
    // sources at another place without a rebuild.
    const char* dir = std::getenv("HARVO_SOURCE_DIR");
    return dir != nullptr ? dir : HARVO_SOURCE_DIR_DEFAULT;
}

// The package file of `name` in the folder CPack wrote them to.
fs::path Package(const std::string& name) {
    // The underscore right after the name tells the packages apart: "harvo_" does not match a file
    // that begins with "harvo-server_". The version and the revision 1 are part of the prefix, so
    // packages of another version in the folder are passed over.
    const std::string prefix = name + "_" HARVO_VERSION "-1_";
    std::error_code ec;
    // With the error code given, a missing folder yields an empty loop instead of an exception,
    // and the caller gets the empty path that means "not found".
    for (const auto& entry : fs::directory_iterator(HARVO_PACKAGE_DIR, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with(prefix) && file.ends_with(".deb")) {
            return entry.path();
        }
    }
    return {};
}

// The packages unpacked into a fresh scratch root, as dpkg would install
// their files.
class ScratchRoot final {
public:
    ScratchRoot() {
        for (const char* name : {"harvo", "harvo-server"}) {
            const fs::path deb = Package(name);
            // The flag starts as true and is only ever narrowed: after one failure the && chain
            // stops before Shell, so nothing more is unpacked and the result stays false. Both
            // packages go into the same root, as on an installed system.
            m_unpacked =
                m_unpacked && !deb.empty() &&
                Shell(std::string(HARVO_DPKG_DEB) + " -x " + Quoted(deb) + " " + Quoted(root()))
                        .status == 0;
        }
    }

    bool unpacked() const { return m_unpacked; }
    fs::path root() const { return m_folder.path() / "root"; }
    // The folder around root(), for databases, logs and device folders that a test makes, so that
    // they do not mix with the unpacked files.
    fs::path scratch() const { return m_folder.path(); }

private:
    TempFolder m_folder;
    bool m_unpacked = true;
};

TEST(Packages, BothHoldTheirFilesAndDeclareTheirDependencies) {
    // Paths are written as dpkg-deb lists them, with a leading "./". The name with the cedilla is
    // split into two literals because a hex escape takes in every hex digit that follows:
    // "\xA7ais" would be read as the escape \xA7a.
    const struct {
        const char* package;
        std::vector<std::string> files;
        std::vector<std::string> depends;
    } cases[] = {
        {"harvo",
         {"./usr/bin/harvo", "./usr/share/harvo/translations/ZEVHO_Deutsch.txt",
          "./usr/share/harvo/translations/ZEVHO_English.txt",
          "./usr/share/harvo/translations/ZEVHO_Espa\xC3\xB1ol.txt",
          "./usr/share/harvo/translations/ZEVHO_Fran\xC3\xA7"
          "ais.txt",
          "./usr/share/harvo/translations/ZEVHO_Nederlands.txt",
          "./usr/share/harvo/translations/ZEVHO_Polski.txt",
          "./usr/share/applications/harvo.desktop",
          "./usr/share/icons/hicolor/scalable/apps/harvo.svg", "./usr/share/man/man1/harvo.1.gz",
          "./usr/share/doc/harvo/copyright"},
         {"libqt6widgets6", "libqt6svg6", "qt6-qpa-plugins", "fonts-liberation", "libcurl4",
          "libpugixml1v5", "libsodium23", "libc6"}},
        {"harvo-server",
         {"./usr/bin/harvo-server", "./usr/lib/systemd/system/harvo-server.service",
          "./usr/share/man/man1/harvo-server.1.gz", "./usr/share/doc/harvo-server/copyright"},
         {"libsqlite3-0", "libpugixml1v5", "libzint", "libc6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        const fs::path deb = Package(c.package);
        ASSERT_FALSE(deb.empty()) << "no package in " << HARVO_PACKAGE_DIR;
        const std::string dpkg = std::string(HARVO_DPKG_DEB) + " ";
        EXPECT_EQ(Shell(dpkg + "-f " + Quoted(deb) + " Package").output,
                  std::string(c.package) + "\n");
        const std::string depends = Shell(dpkg + "-f " + Quoted(deb) + " Depends").output;
        for (const std::string& dependency : c.depends) {
            // A plain substring search, so a version such as "libc6 (>= 2.34)" does not matter and
            // neither does a suffix: "libcurl4" is also found in "libcurl4t64".
            EXPECT_NE(depends.find(dependency), std::string::npos)
                << dependency << " missing in " << depends;
        }
        const std::string contents = Shell(dpkg + "-c " + Quoted(deb)).output;
        for (const std::string& file : c.files) {
            // The space before and the line end after make the whole path count. Without the line
            // end, "./usr/bin/harvo" would also be found in a line for "./usr/bin/harvo-server".
            EXPECT_NE(contents.find(" " + file + "\n"), std::string::npos) << file;
        }
    }
}

TEST(Packages, LintianFindsNothingThatIsNotExplained) {
    // Each tag that does not apply is overridden in the package itself with
    // its reason (/usr/share/lintian/overrides); every other tag fails, the
    // informational ones included.
    const ProcessRun lintian =
        Shell(std::string(HARVO_LINTIAN) + " --info --tag-display-limit 0 " +
              Quoted(Package("harvo")) + " " + Quoted(Package("harvo-server")));
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    std::istringstream lines(lintian.output);
    for (std::string line; std::getline(lines, line);) {
        // Lintian begins a line with a letter and a colon, as in "W: harvo: ...", so the second
        // character gives it away. The lines are checked besides the exit status, which need not
        // reflect the milder tags. The length test comes first and keeps the index in range.
        EXPECT_FALSE(line.size() > 2 && line[1] == ':') << line;
    }
}

// Waits until a file of that name is written whole into the folder (created
// and closed, or renamed there), or the deadline passes.
bool WaitForFile(const fs::path& folder, const std::string& name,
                 std::chrono::milliseconds deadline) {
    // The watch is set up before the check whether the file exists. The other way round, a file
    // finished between the two steps would raise no event and be waited for in vain. The folder
    // has to exist already, or the watch cannot be added and the answer is false.
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || ::inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        return false;
    }
    // The end is fixed once, so events for other files do not extend the wait: with 60 seconds and
    // an unrelated file after 10, the next poll gets about 50.
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool found = fs::exists(folder / name);
    while (!found && std::chrono::steady_clock::now() < end) {
        pollfd waiting{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        // One read can deliver several events back to back. The alignment lets the buffer be read
        // as inotify_event in place.
        alignas(inotify_event) std::array<char, 4096> events{};
        const ssize_t length = ::read(fd, events.data(), events.size());
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            if (event->len > 0 && name == event->name) {
                found = true;
            }
            // Events differ in length, since the name follows the fixed part and len counts it
            // with its padding. A failed read returns -1, and then the loop does not run at all.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    return found;
}

TEST(Packages, BothProgramsRunFromTheUnpackedFiles) {
    const ScratchRoot scratch;
    ASSERT_TRUE(scratch.unpacked());
    const fs::path bin = scratch.root() / "usr" / "bin";

    EXPECT_EQ(Shell(Quoted(bin / "harvo") + " --version").output, "harvo " HARVO_VERSION "\n");
    EXPECT_EQ(Shell(Quoted(bin / "harvo-server") + " --version").output,
              "harvo-server " HARVO_VERSION "\n");

    // The service answers a settings request of the demo warehouse.
    {
        ChildServer server(
            bin / "harvo-server",
            {"--db", (scratch.scratch() / "w.db").string(), "--demo", "--listen", "127.0.0.1:0"},
            scratch.scratch() / "server.log");
        HttpClient client(server.port());
        const ClientAnswer answer = client.Call("HARVOSETTINGS", SettingsBody("DEMO", "HH01"));
        ASSERT_TRUE(answer.ok()) << answer.code << " " << answer.message;
        EXPECT_EQ(ClientAnswer::Attr(answer.root.child("Plant"), "PN"), "Harvo Demo Plant");
    }

    // The client sets its settings password without a window...
    const fs::path device = scratch.scratch() / "device";
    const fs::path programFolder = device / "Program Files" / "Harvo";
    // The password goes in twice on standard input, one line each. The status of a pipeline is
    // that of its last command, so it is the client's and not printf's. This step also leaves the
    // program folder in place, which WaitForFile needs below.
    EXPECT_EQ(Shell("printf 'Lager 7\\nLager 7\\n' | " + Quoted(bin / "harvo") + " --device " +
                    Quoted(device) + " --set-settings-password >/dev/null")
                  .status,
              0);
    EXPECT_TRUE(fs::is_regular_file(programFolder / "Harvo.password"));

    // ...and started, finds its installed translations and writes its first
    // settings file.
    const std::string program = (bin / "harvo").string();
    const std::string deviceText = device.string();
    // posix_spawn wants pointers to non-const characters but does not write through them. The two
    // strings they point into have to live until the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--device"),
                            const_cast<char*>(deviceText.c_str()), nullptr};
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // A platform set by the caller is left out of the copy, or the variable would stand in the
        // environment twice once the offscreen one is added.
        if (!std::string_view(*variable).starts_with("QT_QPA_PLATFORM=")) {
            environment.emplace_back(*variable);
        }
    }
    environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    // The pointers are taken only after the last string has been added: a growing vector moves its
    // strings, and pointers taken earlier could dangle.
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t client = -1;
    // Started without a shell in between, so the process id is the client's own and the signal
    // below reaches it. posix_spawn returns the error number itself, hence the comparison with 0.
    ASSERT_EQ(::posix_spawn(&client, program.c_str(), nullptr, nullptr, argv.data(), envp.data()),
              0);
    const bool started = WaitForFile(programFolder, "Harvo.properties", std::chrono::seconds(60));
    ::kill(client, SIGTERM);
    // The client is ended and waited for before the assertion on `started`, which would otherwise
    // leave the test early with the process still running. Its status is not looked at, as it is
    // ended by a signal.
    int status = 0;
    ::waitpid(client, &status, 0);
    ASSERT_TRUE(started) << "the client wrote no settings file";
    // rfind with position 0 tests only the start of the text, so this setting has to be the first
    // line: its value is a single backslash, followed by the line end.
    EXPECT_EQ(ReadFile(programFolder / "Harvo.properties").rfind("Storagelocation=\\\n", 0), 0u);
    for (const char* language : {"ZEVHO_English.txt",
                                 "ZEVHO_Fran\xC3\xA7"
                                 "ais.txt",
                                 "ZEVHO_Polski.txt"}) {
        // Compared byte for byte with the source tree, so a translation that was converted or cut
        // short on its way through the package and the client is noticed.
        EXPECT_EQ(ReadFile(programFolder / language),
                  ReadFile(SourceDir() / "resources" / "translations" / language))
            << language;
    }
}

TEST(Packages, TheServiceUnitVerifiesAndKeepsItsSandbox) {
    const ScratchRoot scratch;
    ASSERT_TRUE(scratch.unpacked());
    const fs::path units = scratch.root() / "usr" / "lib" / "systemd" / "system";
    const std::string unit = ReadFile(units / "harvo-server.service");
    // Each entry ends with its line end, so the value has to stop there. That matters most for
    // "CapabilityBoundingSet=", which must be empty: without the line end, a line that grants
    // capabilities would match too.
    for (const char* line :
         {"DynamicUser=yes\n", "StateDirectory=harvo\n",
          "ExecStart=/usr/bin/harvo-server --db /var/lib/harvo/warehouse.db --listen "
          "127.0.0.1:8080\n",
          "NoNewPrivileges=yes\n", "ProtectSystem=strict\n", "ProtectHome=yes\n",
          "PrivateTmp=yes\n", "CapabilityBoundingSet=\n", "WantedBy=multi-user.target\n"}) {
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    }

    // systemd reads the unit as the installed system would: against the
    // host's own units (targets, slices) and the unpacked executable.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/systemd/system", ec)) {
        const fs::path target = units / entry.path().filename();
        // symlink_status looks at the link itself, so a link whose target is missing still counts
        // as present. Entries already there are kept, above all the package's own unit, which a
        // host with harvo-server installed could otherwise replace.
        if (!fs::exists(fs::symlink_status(target))) {
            fs::copy(entry.path(), target, fs::copy_options::copy_symlinks, ec);
        }
    }
    const std::string analyze =
        std::string(HARVO_SYSTEMD_ANALYZE) + " --root=" + Quoted(scratch.root()) + " ";
    // Shell captures standard output only, so standard error is joined to it. Otherwise the check
    // for empty output would pass even while systemd prints warnings.
    const ProcessRun verify = Shell(analyze + "verify --man=no harvo-server.service 2>&1");
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_EQ(verify.output, "") << "every warning counts";

    // The exposure systemd rates the sandbox with, 0 (locked down) to 10.
    const ProcessRun security =
        Shell(analyze + "security --offline=yes --threshold=20 harvo-server.service 2>&1");
    EXPECT_EQ(security.status, 0) << security.output;
    // The rating has to lie from 1.0 to 1.9: "1." matches neither 2.0 nor 10.0. A change to the
    // unit that moves the rating out of that range fails here even if the command still exits with
    // 0.
    EXPECT_NE(security.output.find("Overall exposure level for harvo-server.service: 1."),
              std::string::npos)
        << security.output;
}

} // namespace
} // namespace harvo::server::testing
