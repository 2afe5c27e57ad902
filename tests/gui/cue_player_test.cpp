#include <string>
#include <vector>

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include "gui/gui_test_app.h"
#include "shell/document/harvo_doc.h"
#include "shell/frame/qt_cue_player.h"

namespace harvo {
namespace {

// Without a sound device (a build machine, a server) every cue is skipped at
// once and the skip is noted a single time, however many cues follow.
TEST(CuePlayer, WithoutASoundDeviceCuesAreSkippedAndNotedOnce) {
    test::AppGuard app;
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        GTEST_SKIP() << "this machine has a sound device";
    }
    CHarvoDoc doc;
    std::vector<std::string> notes;
    QtCuePlayer player(doc, [&notes](std::string_view note) { notes.emplace_back(note); });

    doc.cuesOn = false;
    player.Play(Cue::Accepted);
    // Switched off, the player does not even look for a device.
    EXPECT_TRUE(notes.empty());

    doc.cuesOn = true;
    for (const Cue cue : {Cue::Accepted, Cue::Refused, Cue::AlreadyScanned, Cue::Done}) {
        player.Play(cue);
    }
    EXPECT_EQ(notes, std::vector<std::string>{"No sound device: the audible cues are skipped"});
}

} // namespace
} // namespace harvo
