/*
 * Presses Start once against the server and checks that the document then holds this device's
 * number and the demo plant, without a single dialog.
 */
#include <QLabel>

#include <gtest/gtest.h>

#include "e2e/support/handheld_session.h"
#include "screens/form_view.h"
#include "screens/harvo_form_view.h"

namespace harvo {
namespace {

TEST(StartAgainstTheServer, StartFetchesTheSettingsOfTheDemoPlantForThisDevice) {
    test::HandheldSession session;
    ASSERT_EQ(session.CurrentScreen(), ToIndex(ScreenNumber::Start));
    session.SaveScreenshot("e2e_start");

    session.Press(CHarvoFormView::kStartButton);
    ASSERT_TRUE(session.doc().settings);
    EXPECT_EQ(session.doc().mobileDeviceId, 5087);
    // An ASSERT, because the next line reads through Plant.
    ASSERT_TRUE(session.doc().settings->Plant);
    EXPECT_EQ(session.doc().settings->Plant->PN, "Harvo Demo Plant");
    EXPECT_TRUE(session.dialogs().calls().empty());
}

} // namespace
} // namespace harvo
