/*
 * Tests the scripted dialog host itself by provoking the failures it should report and catching
 * them with EXPECT_NONFATAL_FAILURE, so that they count as success here. The cases cover modals
 * without a script, of the wrong kind or never shown, and the pairing of busy calls.
 */
#include "support/scripted_dialog_host.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "shell/document/busy_scope.h"

namespace harvo {
namespace {

using test::ScriptedDialogHost;

// Other tests trust this host to catch a modal nobody expected; these cases
// make sure it does.
TEST(ScriptedDialogHost, AModalTheTestDidNotScriptFailsTheTest) {
    ScriptedDialogHost host;
    EXPECT_NONFATAL_FAILURE(host.ShowMessageBox("Boom", "Harvo", MessageIcon::Error),
                            "unscripted message box \"Harvo\": Boom");
    // The macro accepts exactly one failure, so the inner check also proves that an unscripted
    // question answers false: a true answer would add a second failure.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_FALSE(host.AskQuestion("Sure?", "Harvo", "Yes", "No", QuestionDefault::Yes)),
        "unscripted question");
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].icon, MessageIcon::Error);
}

TEST(ScriptedDialogHost, AModalOfAnotherKindThanScriptedFailsTheTest) {
    std::optional<ScriptedDialogHost> host(std::in_place);
    host->AnswerQuestion(true);
    // The mismatch does not use up the scripted question, which still gets its answer below.
    EXPECT_NONFATAL_FAILURE(host->ShowSelfClosingMessage("Harvo", "Connected"),
                            "expected a question, got a self-closing message");
    EXPECT_TRUE(host->AskQuestion("Sure?", "Harvo", "Yes", "No", QuestionDefault::Yes));
}

TEST(ScriptedDialogHost, ScriptedStepsThatNeverCameFailTheTestAtTheEnd) {
    // The check for leftover steps runs in the destructor; the optional lets the test destroy the
    // host inside the macro.
    std::optional<ScriptedDialogHost> host(std::in_place);
    host->ExpectInstructions();
    EXPECT_NONFATAL_FAILURE(host.reset(), "scripted instructions never appeared");
}

TEST(ScriptedDialogHost, NoticesPassUnscriptedOnlyWhenAllowedAndAreStillRecorded) {
    ScriptedDialogHost host;
    host.AllowUnscriptedNotices();
    host.ShowSelfClosingMessage("Harvo", "Connected");
    host.ShowMessageBox("Error text", "Harvo", MessageIcon::Error);
    // Instructions do not count as notices, so they still fail, yet their text is recorded.
    EXPECT_NONFATAL_FAILURE(host.ShowInstructions("Pick", "Title", "OK"), "unscripted");
    EXPECT_EQ(host.Texts(), (std::vector<std::string>{"Connected", "Error text", "Pick"}));
}

TEST(ScriptedDialogHost, RecordsWhetherTheBusyCursorShowedAndCatchesAnUnpairedEnd) {
    ScriptedDialogHost host;
    host.ExpectMessageBox();
    {
        BusyScope busy(host);
        host.ShowMessageBox("During the call", "Harvo", MessageIcon::None);
        EXPECT_EQ(host.busyDepth(), 1);
    }
    // The record keeps the busy state of the moment the box was shown, although the scope has
    // ended since.
    EXPECT_TRUE(host.calls().at(0).busy);
    EXPECT_EQ(host.busyDepth(), 0);
    EXPECT_NONFATAL_FAILURE(host.EndBusy(), "removed without being shown");
}

} // namespace
} // namespace harvo
