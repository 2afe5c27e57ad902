// A long shift's cues through a real sound server: every cue played must be
// heard, not only the first few.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

#include <gtest/gtest.h>

#include "display/support/child_process.h"
#include "gui/gui_test_app.h"
#include "shell/document/cue_sound.h"
#include "shell/document/harvo_doc.h"
#include "shell/frame/qt_cue_player.h"
#include "sound/pulse_audio_server.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

fs::path NewFolder() {
    std::string pattern = (fs::temp_directory_path() / "harvo-sound-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

// The output of a command, or nothing when it could not run.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return text;
}

// The "Latency: N usec" of a sink listing; very large when there is none.
long long SinkLatencyUs(const std::string& listing) {
    const std::string key = "Latency: ";
    const std::size_t at = listing.find(key);
    if (at == std::string::npos) {
        return std::numeric_limits<long long>::max();
    }
    return std::atoll(listing.c_str() + at + key.size());
}

// Runs the event loop for `ms` milliseconds: the cue player and the sound
// server's client work on it.
void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The sounds sox finds in a recording: each stretch of sound between two
// silences of at least 60 ms is written to a file of its own.
int CountOnsets(const fs::path& recording, const fs::path& folder) {
    const fs::path parts = folder / "parts";
    fs::create_directories(parts);
    const std::string command = "sox -t raw -r " + std::to_string(kCueSampleRate) +
                                " -e signed-integer -b 16 -c 1 '" + recording.string() + "' '" +
                                (parts / "cue.wav").string() +
                                "' silence 1 0.005 2% 1 0.06 2% : newfile : restart 2>&1";
    const std::string said = Output(command);
    int sounds = 0;
    for (const fs::directory_entry& part : fs::directory_iterator(parts)) {
        // A part shorter than 10 ms is the empty file sox opens after the last
        // silence, not a cue.
        if (part.file_size() > 44 + 2 * kCueSampleRate / 100) {
            ++sounds;
        }
    }
    if (sounds == 0) {
        ADD_FAILURE() << "sox found no sound: " << said;
    }
    return sounds;
}

TEST(CuePlayerSound, EveryCueOfALongShiftIsPlayed) {
    const fs::path folder = NewFolder();
    const test::PulseAudioServer pulse(folder);
    // Before the application: Qt's sound back end connects to the server it
    // names at its first use.
    qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.Address()));
    qunsetenv("PULSE_SINK");
    test::AppGuard app;
    ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty()) << pulse.Log();

    const fs::path recording = folder / "cues.raw";
    display::ChildProcess::Options record;
    record.arguments = {"parec",
                        "--server=" + pulse.Address(),
                        std::string("--device=") + test::PulseAudioServer::kSink + ".monitor",
                        "--raw",
                        "--format=s16le",
                        "--rate=" + std::to_string(kCueSampleRate),
                        "--channels=1",
                        "--latency-msec=20",
                        recording.string()};
    record.log = folder / "parec.log";
    display::ChildProcess parec(record);
    // The recording is connected once the server lists it.
    const std::string listing = "pactl --server=" + pulse.Address() + " list short source-outputs";
    for (int attempt = 0; Output(listing).empty(); ++attempt) {
        ASSERT_LT(attempt, 2000) << "parec never connected";
        ASSERT_FALSE(parec.Poll()) << "parec ended";
    }
    // A null sink renders its first block at its longest latency (two
    // seconds) before the recording's short one applies; the shift starts
    // once the sink keeps up with the clock, or the cues would queue behind
    // that block.
    const std::string sinks = "pactl --server=" + pulse.Address() + " list sinks";
    for (int attempt = 0; SinkLatencyUs(Output(sinks)) > 100000; ++attempt) {
        ASSERT_LT(attempt, 2000) << "the null sink never caught up: " << Output(sinks);
        RunEventLoopFor(0);
    }

    CHarvoDoc doc;
    std::vector<std::string> notes;
    QtCuePlayer player(doc, [&notes](std::string_view note) { notes.emplace_back(note); });

    // A cue every 250 ms, as a quick operator scans: the 80 ms of the accepted
    // cue and a silence that tells it from the next one. Each cue is due at
    // its own moment from the start, so a late one is not made up for by the
    // next coming early.
    constexpr int kCues = 500;
    constexpr qint64 kIntervalMs = 250;
    int played = 0;
    QEventLoop shift;
    QElapsedTimer clock;
    QTimer scans;
    scans.setSingleShot(true);
    scans.setTimerType(Qt::PreciseTimer);
    QObject::connect(&scans, &QTimer::timeout, [&] {
        if (played == kCues) {
            shift.quit();
            return;
        }
        player.Play(Cue::Accepted);
        ++played;
        scans.start(static_cast<int>(std::max<qint64>(0, played * kIntervalMs - clock.elapsed())));
    });
    clock.start();
    scans.start(0);
    shift.exec();
    // What the sound server still holds reaches the recording.
    RunEventLoopFor(500);
    parec.Stop();

    EXPECT_TRUE(notes.empty()) << notes.front();
    EXPECT_EQ(CountOnsets(recording, folder), kCues);
    if (!HasFailure()) {
        fs::remove_all(folder);
    }
}

} // namespace
} // namespace harvo
