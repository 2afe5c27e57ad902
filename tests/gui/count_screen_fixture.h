#pragma once

#include <memory>
#include <optional>

#include <QColor>

#include "controls/icon_button.h"
#include "controls/styleable.h"
#include "gui/frame_fixture.h"
#include "support/scripted_service_runner.h"

namespace harvo::test {

// The real main frame with the real count screens (5, 6 and 7) and the start
// screen; every other screen is a stand-in, so a test sees where a flow goes
// without building the rest. The server is scripted: messages and unique item
// look-ups answer what the test queued.
class CountScreenFixture : public FrameFixture<ScriptedServiceRunner> {
protected:
    static inline const QColor kRed{255, 51, 51};
    static inline const QColor kGreen{0, 255, 0};

    void SetUp() override {
        InstallTranslations();
        ModalsTakeTheActivation();
        StartFrame(RealScreens({ScreenNumber::Start, ScreenNumber::ScanUniqueItems,
                                ScreenNumber::ScanLocation, ScreenNumber::ConfirmCountedQuantity}),
                   AnyPassword);
    }

    std::optional<QColor> BackColour(int id) const {
        return Screen().StyledControl(id)->BackColour();
    }

    static std::unique_ptr<CountLine> Line(int expected) {
        auto line = std::make_unique<CountLine>();
        line->SRG = 77;
        line->SLUI = "A-01-01";
        line->PC = "JKT100";
        line->PCD = "Work jacket";
        line->SC = "M";
        line->SCD = "Medium";
        line->GC = "A";
        line->GD = "First grade";
        line->QTE = expected;
        return line;
    }
};

} // namespace harvo::test
