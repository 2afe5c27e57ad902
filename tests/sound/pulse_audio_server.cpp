/*
 * Runs a PulseAudio daemon as a child process on a socket and folders of its own. The constructor
 * creates the folders, builds the environment that points to them, starts the daemon and then
 * waits for the socket, so a finished object is one that clients can connect to. The daemon logs
 * to stderr, and Log reads that output back from a file, also for the exception when the start
 * fails.
 */
#include "sound/pulse_audio_server.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "child_wait.h"
#include "display/support/child_process.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace harvo::test {

namespace {

// The test's environment with the daemon's folders in place of the user's.
std::vector<std::string> DaemonEnvironment(const std::filesystem::path& folder) {
    // Each name ends in its equals sign, so only that exact variable matches and not a longer name
    // that starts the same way.
    static constexpr std::string_view kReplaced[] = {"HOME=",
                                                     "XDG_RUNTIME_DIR=",
                                                     "XDG_CONFIG_HOME=",
                                                     "PULSE_RUNTIME_PATH=",
                                                     "PULSE_STATE_PATH=",
                                                     "PULSE_SERVER="};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // Inherited values are dropped before the new ones are added, so no variable appears
        // twice. PULSE_SERVER is dropped and not set again, which keeps the daemon from seeing
        // another server's address.
        if (std::none_of(std::begin(kReplaced), std::end(kReplaced),
                         [text](std::string_view name) { return text.starts_with(name); })) {
            environment.emplace_back(text);
        }
    }
    environment.push_back("HOME=" + folder.string());
    environment.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    environment.push_back("PULSE_RUNTIME_PATH=" + (folder / "run").string());
    environment.push_back("PULSE_STATE_PATH=" + (folder / "state").string());
    return environment;
}

} // namespace

PulseAudioServer::PulseAudioServer(const std::filesystem::path& folder)
    : m_folder(folder), m_socket(folder / "native") {
    // These are the folders DaemonEnvironment names, so the two lists have to change together.
    for (const char* sub : {"run", "config", "state"}) {
        std::filesystem::create_directories(folder / sub);
    }
    display::ChildProcess::Options options;
    // -n: no default script, so nothing of the machine's set-up is loaded;
    // only the protocol on our socket and the null sink. Root may run it
    // outside system mode for a test.
    options.arguments = {"pulseaudio",
                         "-n",
                         "--daemonize=no",
                         "--system=no",
                         "--use-pid-file=no",
                         "--exit-idle-time=-1",
                         "--disable-shm=yes",
                         "--log-target=stderr",
                         "-L",
                         "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket.string(),
                         "-L",
                         std::string("module-null-sink sink_name=") + kSink};
    options.environment = DaemonEnvironment(folder);
    options.log = folder / "pulseaudio.log";
    m_daemon = std::make_unique<display::ChildProcess>(options);
    // If this throws, the destructor of this class does not run, but m_daemon is already a
    // complete member and is still destroyed.
    if (!server::testing::WaitForFileOrExit(m_socket, m_daemon->pid(), std::chrono::seconds(30))) {
        throw std::runtime_error("pulseaudio ended before it was ready:\n" + Log());
    }
}

// Defined here because unique_ptr needs the complete ChildProcess to delete it, and the header
// only declares that class.
PulseAudioServer::~PulseAudioServer() = default;

std::string PulseAudioServer::Log() const {
    std::ifstream in(m_folder / "pulseaudio.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace harvo::test
