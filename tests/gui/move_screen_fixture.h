#pragma once

#include "gui/frame_fixture.h"

namespace harvo::test {

// The real frame over a scripted dialog host and a fake message runner, with
// the real start screen (it loads the English texts), the real move screens
// and stand-ins for every other screen, so a test sees where the switch went.
class MoveScreenFixture : public FrameFixture<> {
protected:
    void SetUp() override {
        InstallTranslations();
        ModalsTakeTheActivation();
        StartFrame(RealScreens({ScreenNumber::Start, ScreenNumber::SelectProduct,
                                ScreenNumber::SelectNewLocation}),
                   AnyPassword);
    }
};

} // namespace harvo::test
