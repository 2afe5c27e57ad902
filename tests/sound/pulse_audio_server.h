#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace harvo::display {
class ChildProcess;
}

namespace harvo::test {

// A PulseAudio daemon of the test's own: its socket, runtime and state
// folders lie in `folder`, it loads no configuration of the machine and has
// one null sink, kSink, whose monitor source records what is played to it. It
// is ready once the object is made and ends with it (and with the test).
// Clients reach it through Address(); nothing of the machine's sound is used.
class PulseAudioServer final {
public:
    static constexpr char kSink[] = "harvo_cues";

    explicit PulseAudioServer(const std::filesystem::path& folder);
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;
    ~PulseAudioServer();

    // The server address for PULSE_SERVER and the tools' --server option.
    std::string Address() const { return "unix:" + m_socket.string(); }
    // The log of the daemon, for a failure message.
    std::string Log() const;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_socket;
    std::unique_ptr<display::ChildProcess> m_daemon;
};

} // namespace harvo::test
