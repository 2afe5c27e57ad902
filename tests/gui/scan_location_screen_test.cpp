#include <QMenu>

#include "gui/count_screen_fixture.h"
#include "screens/stockroom_location_view.h"

namespace harvo {
namespace {

using V = CStockroomLocationView;

class ScanLocationScreen : public test::CountScreenFixture {
protected:
    void SetUp() override {
        CountScreenFixture::SetUp();
        m_doc.scanTargetLocation = true;
        m_doc.acceptedUniqueItems = std::make_unique<UniqueItemList>();
        ShowScreen(ScreenNumber::ScanLocation);
    }

    bool StartEnabled() const { return Screen().Control(V::kStartButton)->isEnabled(); }
};

TEST_F(ScanLocationScreen, ArrivalForgetsEarlierItemsAndChecksTheSourceLocation) {
    EXPECT_FALSE(m_doc.scanTargetLocation);
    EXPECT_EQ(m_doc.acceptedUniqueItems, nullptr);
    // Count and move have titles of their own.
    EXPECT_EQ(Text(CFormView::kTitleLabel), m_doc.moveMode ? QStringLiteral("Move From Location")
                                                           : QStringLiteral("Count Location"));
    EXPECT_EQ(Text(CStockroomLocationView::kScanCaption), QStringLiteral("Scan location"));
    EXPECT_EQ(FocusedId(), V::kScanField);
}

TEST_F(ScanLocationScreen, StartIsDisabledUntilALocationIsAcceptedAndAgainAfterARefusedOne) {
    CIconButton& start = *Screen().IconButton(V::kStartButton);
    const qint64 normalIcon = start.currentIcon().cacheKey();
    EXPECT_FALSE(StartEnabled());
    // Disabled as a plain window: the picture stays the normal one.
    EXPECT_EQ(start.currentIcon().cacheKey(), normalIcon);
    // Neither the soft key nor the Right arrow starts anything: the runner
    // would fail the test on any message.
    m_frame->SendCommand(V::kStartButton);
    PressKey(Qt::Key_Right);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanLocation));

    m_runner.Answer(true);
    Scan(QStringLiteral("A-01-01"));
    EXPECT_EQ(m_runner.Joined(), "4");
    EXPECT_EQ(m_doc.sourceLocationCode, "A-01-01");
    EXPECT_EQ(BackColour(V::kScanField), kGreen);
    EXPECT_TRUE(StartEnabled());
    EXPECT_EQ(start.currentIcon().cacheKey(), normalIcon);
    EXPECT_EQ(FocusedId(), V::kStartButton);

    // A new scan empties the field as it gets the focus.
    Tap(V::kScanField);
    EXPECT_EQ(Text(V::kScanField), QString());
    m_runner.Answer(false);
    Scan(QStringLiteral("Z-99-99"));
    EXPECT_EQ(m_doc.sourceLocationCode, "Z-99-99");
    EXPECT_EQ(BackColour(V::kScanField), kRed);
    EXPECT_FALSE(StartEnabled());
    EXPECT_EQ(Text(V::kScanField), QStringLiteral("Z-99-99"));
    m_frame->SendCommand(V::kStartButton);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanLocation));
}

// Start belongs to the code the field shows. Whatever changes or empties an
// accepted code (a tap into the field, typing) withdraws the acceptance; a
// new code must be checked before anything starts.
TEST_F(ScanLocationScreen, AChangedOrEmptiedLocationIsNoLongerAccepted) {
    enum class Change { TapEmpties, TypedWithoutEnter, ScannedWhileStartHasTheFocus };
    for (const Change change :
         {Change::TapEmpties, Change::TypedWithoutEnter, Change::ScannedWhileStartHasTheFocus}) {
        SCOPED_TRACE(static_cast<int>(change));
        ShowScreen(ScreenNumber::ScanLocation);
        m_runner.Answer(true);
        Scan(QStringLiteral("A-01-01"));
        ASSERT_TRUE(StartEnabled());
        ASSERT_EQ(FocusedId(), V::kStartButton);
        switch (change) {
        case Change::TapEmpties:
            Tap(V::kScanField);
            EXPECT_EQ(Text(V::kScanField), QString());
            break;
        case Change::TypedWithoutEnter:
            Tap(V::kScanField);
            Type(QStringLiteral("A-01-05"));
            break;
        case Change::ScannedWhileStartHasTheFocus:
            // The scanner's keys land on Start, which hands them to the field:
            // the new code replaces the accepted one.
            Type(QStringLiteral("A-01-05"));
            EXPECT_EQ(FocusedId(), V::kScanField);
            EXPECT_EQ(Text(V::kScanField), QStringLiteral("A-01-05"));
            break;
        }
        EXPECT_EQ(BackColour(V::kScanField), QColor(Qt::white));
        EXPECT_FALSE(StartEnabled());
        // None of the ways to start goes anywhere now; the runner would fail
        // the test on any message.
        Click(V::kStartButton);
        m_frame->SendCommand(V::kStartButton);
        PressKey(Qt::Key_Right);
        EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ScanLocation));
        EXPECT_EQ(m_doc.sourceLocationCode, "A-01-01");

        if (change != Change::TapEmpties) {
            // Its Enter checks the new code, which then starts.
            m_runner.Answer(true);
            PressKey(Qt::Key_Return);
            EXPECT_EQ(m_doc.sourceLocationCode, "A-01-05");
            EXPECT_TRUE(StartEnabled());
        }
    }
    EXPECT_EQ(m_runner.Joined(), "4, 4, 4, 4, 4");
}

TEST_F(ScanLocationScreen, AnEmptyScanSendsNothing) {
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(m_runner.log().empty());
    EXPECT_FALSE(StartEnabled());
}

TEST_F(ScanLocationScreen, EveryWayToStartBeginsTheCountOnceALocationIsAccepted) {
    enum class Way { EnterOnStart, RightArrow, SoftKey, Button };
    for (const Way way : {Way::EnterOnStart, Way::RightArrow, Way::SoftKey, Way::Button}) {
        SCOPED_TRACE(static_cast<int>(way));
        ShowScreen(ScreenNumber::ScanLocation);
        m_runner.Answer(true);
        Scan(QStringLiteral("A-01-03"));
        m_doc.countFromPicking = true;
        m_doc.hrvo028Seen = true;
        m_runner.Answer(true);
        m_runner.setOnRun([this](MessageKind kind) {
            if (kind == MessageKind::CountLine) {
                m_doc.countLine = Line(40);
            }
        });
        switch (way) {
        case Way::EnterOnStart:
            PressKey(Qt::Key_Return);
            break;
        case Way::RightArrow:
            PressKey(Qt::Key_Right);
            break;
        case Way::SoftKey:
            m_frame->SendCommand(V::kStartButton);
            break;
        case Way::Button:
            Click(V::kStartButton);
            break;
        }
        Settle();
        EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::ConfirmCountedQuantity));
        EXPECT_FALSE(m_doc.countFromPicking);
        EXPECT_FALSE(m_doc.hrvo028Seen);
        m_runner.setOnRun(nullptr);
    }
    EXPECT_EQ(m_runner.Joined(), "4, 5, 4, 5, 4, 5, 4, 5");
}

TEST_F(ScanLocationScreen, BackAndTheLeftArrowReturnToTheStockroomSelection) {
    Click(V::kBackButton);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::StockArea));
    ShowScreen(ScreenNumber::ScanLocation);
    PressKey(Qt::Key_Left);
    EXPECT_EQ(CurrentScreen(), ToIndex(ScreenNumber::StockArea));
}

} // namespace
} // namespace harvo
