/*
 * Drives the small controls and checks the colours and icons they draw, mostly by rendering a
 * widget with Snapshot and reading or comparing its pixels. The colour rules are checked as plain
 * values, the styled labels and edit field against a plain widget or an expected colour, and the
 * icon library through its pictures. The icon button tests share a fixture with an active window
 * that holds the button and a line edit able to take the focus from it. An application object has
 * to exist before a widget or pixmap is made, so the plain tests begin with GuiApp() and the
 * fixture declares its guard before its window.
 */
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/colour_request.h"
#include "controls/icon_button.h"
#include "controls/icon_library.h"
#include "controls/style_presets.h"
#include "controls/styled_ctrl.h"
#include "controls/title_label.h"
#include "gui/gui_test_app.h"

namespace harvo {
namespace {

using test::GuiApp;
using test::Snapshot;

// Counts paint events as an event filter, so a test can see that a widget was redrawn without
// subclassing it. It must outlive the filtered widget's painting or be destroyed first, in which
// case Qt drops the filter by itself.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // False passes the event on to the widget. With true the paint would be counted but
        // swallowed, and the new colour would not reach the screen.
        return false;
    }
};

// The comparison has no tolerance: a single differing pixel fails it, so both widgets must be
// given the same size, font and text.
bool SameImage(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a == b;
}

// A pixel where the picture is opaque and coloured, away from the edge.
QPoint ColouredPixel(const QImage& icon) {
    // Goes row by row from the top and returns the first match, so the same picture gives the same
    // point each time. On a 42 pixel icon the range 4 to 33 leaves out 4 pixels at the top and
    // left and 8 at the bottom and right.
    for (int y = 4; y < 34; ++y) {
        for (int x = 4; x < 34; ++x) {
            const QColor c = icon.pixelColor(x, y);
            // Full alpha leaves out the blended pixels along a smoothed outline, and the
            // saturation limit leaves out white, grey and black.
            if (c.alpha() == 255 && c.saturation() > 120) {
                return {x, y};
            }
        }
    }
    // Lies outside any image and means that nothing matched; the icon library test asserts against
    // it before it reads pixels there.
    return {-1, -1};
}

TEST(ColourRequest, DefaultsFollowTheKindOfRequest) {
    GuiApp();
    // The four colours all differ, so a default taken from the wrong one fails the comparison.
    const SystemColours system{Qt::white, Qt::black, QColor(200, 200, 200), QColor(10, 10, 10)};
    const QColor green(0, 255, 0);
    struct Case {
        std::optional<QColor> text;
        std::optional<QColor> back;
        ColourRequestKind kind;
        // False stands for an empty result: with neither colour set the control does not answer
        // the request, and the two expected colours are not looked at.
        bool answered;
        QColor expectedText;
        QColor expectedBack;
    };
    // The missing half of a pair depends on the kind. With just the green background a Button gets
    // system.buttonText, (10, 10, 10), while a Static gets system.windowText; with both colours
    // given, no system colour is used.
    const Case cases[] = {
        {std::nullopt, std::nullopt, ColourRequestKind::Edit, false, {}, {}},
        {std::nullopt, std::nullopt, ColourRequestKind::Static, false, {}, {}},
        // Only a text colour: an editable field keeps the window colour, a
        // label the button face.
        {Qt::red, std::nullopt, ColourRequestKind::Edit, true, Qt::red, system.window},
        {Qt::red, std::nullopt, ColourRequestKind::ListBox, true, Qt::red, system.window},
        {Qt::red, std::nullopt, ColourRequestKind::Static, true, Qt::red, system.buttonFace},
        {std::nullopt, green, ColourRequestKind::Button, true, system.buttonText, green},
        {std::nullopt, green, ColourRequestKind::Static, true, system.windowText, green},
        {Qt::white, green, ColourRequestKind::Edit, true, Qt::white, green},
    };
    for (const Case& c : cases) {
        const auto resolved = ResolveColourRequest(c.text, c.back, c.kind, system);
        // Compared before the colours are read, since an empty optional has none; the kind is
        // printed as a number to tell the rows apart.
        ASSERT_EQ(resolved.has_value(), c.answered) << static_cast<int>(c.kind);
        if (resolved) {
            EXPECT_EQ(resolved->text, c.expectedText);
            EXPECT_EQ(resolved->back, c.expectedBack);
        }
    }
}

TEST(StyledControl, WithoutOwnColoursLooksExactlyLikeThePlainWidget) {
    GuiApp();
    QWidget parent;
    CStyledStatic styled(&parent);
    QLabel plain(&parent);
    // The cast gives the list one element type. Both labels get the same text and size under the
    // same parent, so a difference in the images can come just from the styled class.
    for (QLabel* label : {static_cast<QLabel*>(&styled), &plain}) {
        label->setText(QStringLiteral("Licensed To:"));
        label->resize(120, 14);
    }
    EXPECT_TRUE(SameImage(Snapshot(styled), Snapshot(plain)));
}

// The test never calls update() or repaint() itself, so the paint it waits for has to be caused by
// SetBackColour.
TEST(StyledControl, BackColourChangeRepaintsAtOnceWithTheNewColour) {
    GuiApp();
    CStyledEdit field;
    field.resize(100, 24);
    field.show();
    // A window that is not exposed gets no paint events, and the wait for a repaint below would
    // run out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    PaintCounter counter;
    field.installEventFilter(&counter);

    for (const QColor& colour : {QColor(0, 255, 0), QColor(255, 51, 51)}) {
        // Starts again from zero for each colour, so the second change has to bring a repaint of
        // its own.
        counter.paints = 0;
        field.SetBackColour(colour);
        // Paint events are delivered by the event loop, which qWaitFor keeps running until the
        // counter moves or its time runs out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }));
        // (50, 12) is the middle of the 100 by 24 field, clear of the border, and the field has no
        // text that could cover the background.
        EXPECT_EQ(Snapshot(field).pixelColor(50, 12), colour);
    }
}

// The label is never shown, so its colours are set while it has no window, and Snapshot is the
// first to draw it.
TEST(StyledControl, ColourSetBeforeTheWindowExistsIsUsedByTheFirstDrawing) {
    GuiApp();
    CStyledStatic label;
    label.SetBackColour(QColor(51, 51, 255));
    label.SetTextColour(Qt::white);
    label.resize(60, 14);
    EXPECT_EQ(Snapshot(label).pixelColor(2, 2), QColor(51, 51, 255));
}

TEST(StyledControl, TitleStyleIsWhiteBoldOnGreyAndAppliesOnce) {
    GuiApp();
    CStyledStatic title;
    ApplyTitleStyle(title);
    // Repeated on purpose: the colours and the font checked below must hold after a second
    // application too.
    ApplyTitleStyle(title);
    EXPECT_EQ(title.BackColour(), QColor(132, 132, 132));
    EXPECT_EQ(title.TextColour(), QColor(255, 255, 255));
    ASSERT_TRUE(title.ControlFont().has_value());
    // The font the control has stored must also be the one the widget draws with.
    EXPECT_EQ(title.font(), *title.ControlFont());
    EXPECT_EQ(title.font().weight(), QFont::Bold);
}

// A customer's long name makes a title wider than its strip: it ends in an
// ellipsis where the room ends, never cut off mid-word, and the label keeps
// the whole text. A title that fits is drawn as any label.
TEST(TitleLabel, ATitleTooLongForItsStripEndsInAnEllipsis) {
    GuiApp();
    QWidget parent;
    struct Case {
        QString text;
        bool elided;
    };
    const Case cases[] = {
        {QStringLiteral("Instructions 1001 Northwind Logistics International"), true},
        {QStringLiteral("Instructions 1001"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        CTitleLabel title(&parent);
        CStyledStatic expected(&parent);
        // The expected label is an ordinary styled label set up like the title. It is later given
        // the already shortened text, so equal images mean that the title shortened its own text
        // in the same way.
        for (CStyledStatic* label : {static_cast<CStyledStatic*>(&title), &expected}) {
            ApplyTitleStyle(*label);
            label->setContentsMargins(1, 0, 1, 0);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->resize(236, 23);
        }
        title.setText(c.text);
        // The 236 pixel strip loses 1 pixel of margin on each side, which leaves at most 234 for
        // the text.
        const int room = title.contentsRect().width();
        const QString shown = title.fontMetrics().elidedText(c.text, Qt::ElideRight, room);
        // Checks the table itself: the long title must really be too wide in the current font and
        // the short one must fit, or the row would not test what it is there for.
        EXPECT_EQ(shown != c.text, c.elided);
        expected.setText(shown);
        EXPECT_TRUE(SameImage(Snapshot(title), Snapshot(expected)));
        EXPECT_EQ(title.text(), c.text);
        // Holds for the title that fits as well, so the property marks the kind of label and not
        // whether its text is shortened at the moment.
        EXPECT_TRUE(title.property(kElidesText).toBool());
    }
}

TEST(IconLibrary, EveryIconOfTheNineSetsExistsAtFortyTwoPixels) {
    GuiApp();
    // Nine sets of three ids, 27 in all. The numbers within a set are not always consecutive or
    // ascending, as 246, 207, 208 shows, so an id cannot be worked out from its neighbour.
    const int ids[] = {200, 201, 202, 194, 195, 196, 210, 211, 212, 246, 207, 208, 191, 192,
                       193, 233, 232, 230, 312, 280, 279, 329, 331, 330, 332, 334, 333};
    for (const int id : ids) {
        const QPixmap icon = IconLibrary::Icon(id);
        ASSERT_FALSE(icon.isNull()) << id;
        EXPECT_EQ(icon.size(), QSize(42, 42)) << id;
    }
    // 199 belongs to none of the sets; an unknown id gives a null pixmap.
    EXPECT_TRUE(IconLibrary::Icon(199).isNull());
}

TEST(IconLibrary, PressedIsThePictureOnAWhiteFramedSquareAndDisabledIsGrey) {
    GuiApp();
    // The start set: a green triangle.
    const QImage normal = IconLibrary::Icon(194).toImage();
    const QImage pressed = IconLibrary::Icon(195).toImage();
    const QImage disabled = IconLibrary::Icon(196).toImage();

    // Outside the triangle but inside the square the pressed icon is white,
    // the normal one transparent; its frame is dark.
    EXPECT_EQ(normal.pixelColor(30, 32).alpha(), 0);
    EXPECT_EQ(pressed.pixelColor(30, 32), QColor(Qt::white));
    // The frame is tested for being dark, not for one exact colour, so blending at its edge does
    // not matter.
    EXPECT_LT(pressed.pixelColor(18, 1).lightness(), 80);

    // Found once in the normal icon and used for all three, which works because the variants have
    // the picture in the same place.
    const QPoint p = ColouredPixel(normal);
    ASSERT_NE(p, QPoint(-1, -1));
    EXPECT_EQ(pressed.pixelColor(p), normal.pixelColor(p));
    // Equal red, green and blue make a grey of whatever brightness; the alpha must still match the
    // normal icon, so greying does not fade the picture.
    const QColor grey = disabled.pixelColor(p);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(grey.alpha(), normal.pixelColor(p).alpha());
}

class IconButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiApp();
        m_window.resize(120, 60);
        // Both children belong to m_window, which deletes them; the fixture must not.
        m_button = new CIconButton(&m_window);
        m_button->setGeometry(1, 1, 38, 38);
        m_other = new QLineEdit(&m_window);
        m_other->setGeometry(50, 1, 60, 20);
        // The ids are given in the order normal, pressed, disabled.
        m_button->LoadIcons(194, 195, 196);
        m_window.show();
        m_window.activateWindow();
        // Focus moves between the widgets only take effect in an active window. A failed assertion
        // here also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    QImage Shown() { return Snapshot(*m_button); }
    // The button's picture where the icon is coloured, against the icon itself.
    bool ShowsIcon(int id, QPoint offset) {
        // Compares one point: pixel p of the icon must appear at p + offset on the button. Offset
        // (0, 0) means that the icon's corner lies on the button's corner, and (1, 1) that the
        // icon has moved one pixel right and down.
        const QImage expected = IconLibrary::Icon(id).toImage();
        // A point of the green triangle, which every variant of the set draws.
        const QPoint p = ColouredPixel(IconLibrary::Icon(194).toImage());
        return Shown().pixelColor(p + offset) == expected.pixelColor(p);
    }

    // Declared before m_window, so the application is there when the window is built and is still
    // there when the window is destroyed.
    test::AppGuard m_app;
    QWidget m_window;
    CIconButton* m_button = nullptr;
    QLineEdit* m_other = nullptr;
};

TEST_F(IconButtonTest, ShowsTheNormalThenPressedThenNormalIconAroundAPress) {
    EXPECT_TRUE(ShowsIcon(194, {0, 0}));

    QTest::mousePress(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    EXPECT_EQ(m_button->state(), CIconButton::State::Pressed);
    // The pressed icon sits one pixel right and down inside a sunken frame.
    EXPECT_TRUE(ShowsIcon(195, {1, 1}));
    const QImage pressed = Shown();
    // The button is 38 pixels wide and high, so its edges are row and column 0 and 37. Dark at the
    // top and left with Light at the bottom and right makes the frame look sunken.
    EXPECT_EQ(pressed.pixel(10, 0), m_button->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(pressed.pixel(0, 10), m_button->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(pressed.pixel(10, 37), m_button->palette().color(QPalette::Light).rgb());
    EXPECT_EQ(pressed.pixel(37, 10), m_button->palette().color(QPalette::Light).rgb());

    QTest::mouseRelease(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    EXPECT_EQ(m_button->state(), CIconButton::State::Normal);
    EXPECT_TRUE(ShowsIcon(194, {0, 0}));
}

// There are two ways to disable the button, and they differ in the picture: EnableButton changes
// the icon along with the state, while QWidget's setEnabled changes the state alone.
TEST_F(IconButtonTest, EnableButtonShowsTheGreyIconButPlainDisablingKeepsTheNormalOne) {
    m_button->EnableButton(false);
    EXPECT_FALSE(m_button->isEnabled());
    EXPECT_TRUE(ShowsIcon(196, {0, 0}));

    m_button->EnableButton(true);
    EXPECT_TRUE(ShowsIcon(194, {0, 0}));

    m_button->setEnabled(false);
    EXPECT_TRUE(ShowsIcon(194, {0, 0}));
    // The normal icon must not be taken for a working button: a click on it is still not reported.
    QSignalSpy clicks(m_button, &QAbstractButton::clicked);
    QTest::mouseClick(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(IconButtonTest, ReportsOneClickPerPressCompletedOverTheButton) {
    QSignalSpy clicks(m_button, &QAbstractButton::clicked);
    QTest::mouseClick(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    EXPECT_EQ(clicks.count(), 1);

    // Released off the button: normal again, and no click.
    QTest::mousePress(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    // The position is relative to the button, so x = 80 lies well beyond its 38 pixels.
    QTest::mouseRelease(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(80, 19));
    EXPECT_EQ(m_button->state(), CIconButton::State::Normal);
    EXPECT_EQ(clicks.count(), 1);

    // A quick second tap arrives as a double click; it is a press of its own.
    QTest::mouseClick(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    // For a widget this sends just the double click event, with no release after it, which is why
    // the button is still pressed on the next line. The total goes 1 for the first click, still 1
    // after the release outside, 2 for this pair's click and 3 for the release that ends the
    // double click.
    QTest::mouseDClick(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    EXPECT_EQ(m_button->state(), CIconButton::State::Pressed);
    QTest::mouseRelease(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    EXPECT_EQ(clicks.count(), 3);
}

// Enter acts on the focused button, so the operator sees which one has the
// focus: a mark inside its edge that goes with the focus.
TEST_F(IconButtonTest, TheFocusedButtonShowsAFocusMark) {
    // Counts the pixels of the mark's colour along row 1 and column 1, 34 points on each.
    // Requiring more than 10 of the 68 also accepts a dotted line.
    const auto markedPixels = [this] {
        const QImage shown = Shown();
        int marked = 0;
        for (int x = 2; x < 36; ++x) {
            marked += shown.pixelColor(x, 1) == QColor(0, 0, 160) ? 1 : 0;
            marked += shown.pixelColor(1, x) == QColor(0, 0, 160) ? 1 : 0;
        }
        return marked;
    };
    // Activating the window may have given the button the focus, so it is moved away first to get
    // a known start.
    m_other->setFocus();
    EXPECT_EQ(markedPixels(), 0);
    m_button->setFocus();
    EXPECT_GT(markedPixels(), 10);
    EXPECT_TRUE(ShowsIcon(194, {0, 0}));
    m_other->setFocus();
    EXPECT_EQ(markedPixels(), 0);
}

TEST_F(IconButtonTest, LosingTheFocusWhilePressedReturnsToTheNormalIcon) {
    QTest::mousePress(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
    ASSERT_EQ(m_button->state(), CIconButton::State::Pressed);
    m_other->setFocus();
    EXPECT_EQ(m_button->state(), CIconButton::State::Normal);
    EXPECT_TRUE(ShowsIcon(194, {0, 0}));
    // The simulated mouse button is still down, so the press is ended before the window goes away.
    QTest::mouseRelease(m_button, Qt::LeftButton, Qt::NoModifier, QPoint(19, 19));
}

} // namespace
} // namespace harvo
