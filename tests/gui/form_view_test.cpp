#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "controls/icon_button.h"
#include "controls/picture_ctrl.h"
#include "controls/styleable.h"
#include "gui/gui_test_app.h"
#include "gui/test_screen.h"
#include "screens/screen_frame.h"
#include "screens/template_builder.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"

namespace harvo {
namespace {

TEST(TemplateBuilder, BuildsEachKindAtSevenQuartersPixelPerDialogUnit) {
    test::GuiApp();
    using namespace ControlStyle;
    const DialogTemplate dialog{
        1,
        136,
        152,
        {
            {10, ControlKind::Label, "Version:", {0, 38, 29, 8}},
            {11, ControlKind::Picture, ":/images/banner.svg", {2, 9, 95, 19}},
            {12, ControlKind::Edit, "", {4, 30, 100, 12}, kBorder},
            {13, ControlKind::MultiLineEdit, "", {1, 22, 130, 28}},
            {14, ControlKind::IconButton, "", {1, 128, 28, 24}},
            {15, ControlKind::ComboBox, "", {3, 40, 60, 50}},
            {16, ControlKind::ReportList, "", {0, 60, 136, 60}},
            {17, ControlKind::CheckBox, "Keyboard", {0, 90, 60, 10}},
            {18, ControlKind::DefaultPushButton, "OK", {11, 47, 50, 14}},
            {-1, ControlKind::StaticText, "unnamed", {0, 0, 10, 8}},
        }};
    QWidget parent;
    const ControlMap controls = TemplateBuilder::Build(dialog, parent);
    // The template has ten entries; the one with id -1 cannot be looked up, so it is left out of
    // the map and nine remain.
    EXPECT_EQ(controls.size(), 9u);
    // Each value is multiplied by 1.75 and cut, not rounded: 2, 9, 95, 19 give 3.5, 15.75, 166.25
    // and 33.25, which become 3, 15, 166 and 33.
    EXPECT_EQ(controls.at(11)->geometry(), QRect(3, 15, 166, 33));
    EXPECT_EQ(controls.at(14)->geometry(), QRect(1, 224, 49, 42));
    EXPECT_EQ(controls.at(10)->geometry(), QRect(0, 66, 50, 14));

    // Two questions in one: qobject_cast checks the Qt class, and dynamic_cast then checks that
    // the real control also has the styling interface. A plain Qt widget would pass the first and
    // fail the second.
    EXPECT_NE(dynamic_cast<IStyleable*>(qobject_cast<QLabel*>(controls.at(10))), nullptr);
    EXPECT_TRUE(static_cast<CPictureCtrl*>(controls.at(11))->isValid());
    EXPECT_NE(dynamic_cast<IStyleable*>(qobject_cast<QLineEdit*>(controls.at(12))), nullptr);
    EXPECT_NE(dynamic_cast<IStyleable*>(qobject_cast<QPlainTextEdit*>(controls.at(13))), nullptr);
    EXPECT_NE(qobject_cast<CIconButton*>(controls.at(14)), nullptr);
    EXPECT_NE(dynamic_cast<IStyleable*>(qobject_cast<QComboBox*>(controls.at(15))), nullptr);
    EXPECT_NE(dynamic_cast<IStyleable*>(qobject_cast<QTreeWidget*>(controls.at(16))), nullptr);
    EXPECT_NE(qobject_cast<QCheckBox*>(controls.at(17)), nullptr);
    EXPECT_TRUE(qobject_cast<QPushButton*>(controls.at(18))->isDefault());
    // The id can be found again from the widget alone, and the object name is built from the same
    // number.
    EXPECT_EQ(TemplateBuilder::ControlId(controls.at(12)), 12);
    EXPECT_EQ(controls.at(12)->objectName(), QStringLiteral("ctl12"));
}

// Just enough frame for a screen that is not shown by one.
class NoFrame final : public IScreenFrame {
public:
    // These three return references, so there is no null to hand back. Aborting ends the run at
    // the call, where a test uses a service it was not meant to need.
    CHarvoDoc& Document() override { std::abort(); }
    IDialogHost& DialogHost() override { std::abort(); }
    IMessageRunner& MessageRunner() override { std::abort(); }
    void SendCommand(unsigned) override {}
    void SwitchScreen(unsigned) override {}
    void LabelMenuBar() override {}
    QMenu* ActionMenu() override { return nullptr; }
    void LayoutBottomBar(CFormView&, const std::array<int, 6>&, int) override {}
    void FitToKeyboard(CFormView&) override {}
    void SetInputPanel(InputPanelRequest) override {}
    void ShowScanNotTaken() override {}
    // Returns the key unchanged, so the texts on the controls are the ones written in the
    // template.
    std::string Translate(std::string_view key) override { return std::string(key); }
    int ScreenWidth() const override { return 240; }
    int TitleHeight() const override { return 20; }
};

// Binds three strings and a flag to four controls, one of each bound kind. The test sets and reads
// the public members directly, while UpdateData moves the values.
class BoundScreen final : public CFormView {
public:
    explicit BoundScreen(IScreenFrame& frame) : CFormView(frame, Template()) {}

    std::string title;
    std::string scanned;
    std::string note;
    bool keyboard = false;

protected:
    // One list serves both directions: the exchange object knows which way it is going, so a new
    // field needs a single line here.
    void DoDataExchange(CDataExchange& exchange) override {
        exchange.Text(1, title);
        exchange.Text(2, scanned);
        exchange.Text(3, note);
        exchange.Check(4, keyboard);
        exchange.Text(99, title); // not in the template: skipped
    }

private:
    // The base class needs the template before this object's members exist, so it comes from a
    // static function. The local static is built at the first call and shared by all later
    // screens.
    static const DialogTemplate& Template() {
        static const DialogTemplate kTemplate{
            1,
            136,
            152,
            {
                {1, ControlKind::TitleLabel, "Title", {0, 0, 135, 12}},
                {2, ControlKind::Edit, "", {0, 20, 100, 12}},
                {3, ControlKind::MultiLineEdit, "", {0, 40, 100, 30}},
                {4, ControlKind::CheckBox, "Keyboard", {0, 80, 60, 10}},
            }};
        return kTemplate;
    }
};

TEST(FormView, DataExchangeMovesBoundValuesBothWays) {
    test::GuiApp();
    NoFrame frame;
    BoundScreen screen(frame);
    // The tags are there to show that they appear as letters; a label that guessed the format
    // would turn them into bold type.
    screen.title = "Start <b>Screen</b>";
    screen.scanned = "LOC-01-02";
    screen.note = "line one\nline two";
    screen.keyboard = true;
    screen.UpdateData(DataDirection::ToControls);
    // Texts from the server or the operator are shown as they are, never as markup.
    EXPECT_EQ(screen.ControlAs<QLabel>(1)->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen.ControlAs<QLabel>(1)->text(), QStringLiteral("Start <b>Screen</b>"));
    EXPECT_EQ(screen.ControlAs<QLineEdit>(2)->text(), QStringLiteral("LOC-01-02"));
    EXPECT_TRUE(screen.ControlAs<QCheckBox>(4)->isChecked());

    // The first letter is outside ASCII, so the value also checks that the text survives the way
    // from QString to std::string.
    screen.ControlAs<QLineEdit>(2)->setText(QStringLiteral("Über-7"));
    screen.ControlAs<QPlainTextEdit>(3)->setPlainText(QStringLiteral("changed"));
    screen.ControlAs<QCheckBox>(4)->setChecked(false);
    // Until this call the members still hold the old values, as editing a control does not write
    // to them.
    screen.UpdateData(DataDirection::FromControls);
    EXPECT_EQ(screen.scanned, "Über-7");
    EXPECT_EQ(screen.note, "changed");
    EXPECT_FALSE(screen.keyboard);
}

TEST(FormView, FirstInitialisationRunsOncePerInstanceActivationEveryTime) {
    test::GuiApp();
    NoFrame frame;
    test::TestScreen screen(frame, 5);
    screen.InitialUpdate();
    screen.Activate();
    // The second call must leave no trace: the log has one init, while both calls of Activate are
    // in it.
    screen.InitialUpdate();
    screen.Activate();
    EXPECT_EQ(screen.log, (std::vector<std::string>{"init", "activate", "activate"}));
}

TEST(FormView, ButtonsReportTheirIdAndFieldsTheirFocus) {
    test::GuiApp();
    NoFrame frame;
    test::TestScreen screen(frame, 5);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    screen.Control(test::TestScreen::kField)->setFocus();
    // Activating the window and setting the focus have already written entries, which would mix
    // with the ones checked below.
    screen.log.clear();
    // A tap on a button leaves the focus in the field.
    QTest::mouseClick(screen.Control(test::TestScreen::kBack), Qt::LeftButton);
    EXPECT_EQ(screen.commands, (std::vector<unsigned>{test::TestScreen::kBack}));
    EXPECT_EQ(screen.window()->focusWidget(), screen.Control(test::TestScreen::kField));

    screen.Control(test::TestScreen::kStart)->setFocus();
    screen.Control(test::TestScreen::kField)->setFocus();
    // The field has id 2000 and the start button 1182, and the control that is left reports before
    // the one that is entered. That the log begins with the field being left also shows that the
    // tap on the other button moved no focus.
    EXPECT_EQ(screen.log, (std::vector<std::string>{"out 2000", "in 1182", "out 1182", "in 2000"}));
}

// A frame that keeps the document of a screen it does not show and what the
// screen asked of the on-screen keyboard.
class KeyboardFrame final : public IScreenFrame {
public:
    // Unlike the frame above, this one has a real document, because the keyboard setting is read
    // from it.
    CHarvoDoc& Document() override { return doc; }
    IDialogHost& DialogHost() override { std::abort(); }
    IMessageRunner& MessageRunner() override { std::abort(); }
    void SendCommand(unsigned) override {}
    void SwitchScreen(unsigned) override {}
    void LabelMenuBar() override {}
    QMenu* ActionMenu() override { return nullptr; }
    void LayoutBottomBar(CFormView&, const std::array<int, 6>&, int) override {}
    void FitToKeyboard(CFormView&) override {}
    // Keeps the requests in the order they came, so a test can also see that there was exactly one
    // or none.
    void SetInputPanel(InputPanelRequest request) override { requests.push_back(request); }
    void ShowScanNotTaken() override {}
    std::string Translate(std::string_view key) override { return std::string(key); }
    int ScreenWidth() const override { return 240; }
    int TitleHeight() const override { return 20; }

    CHarvoDoc doc;
    std::vector<InputPanelRequest> requests;
};

// A scan field, a text field, a bold caption and two buttons, of which only
// the first is listed with an action.
class FieldScreen final : public CFormView {
public:
    static constexpr int kCaption = 1;
    static constexpr int kScan = 2;
    static constexpr int kText = 3;
    static constexpr int kListed = 4;
    static constexpr int kUnlisted = 5;

    // The template just creates two alike edit fields; it is these calls that make one a scan
    // field and the other a text field.
    explicit FieldScreen(IScreenFrame& frame) : CFormView(frame, Template()) {
        AddScanField(kScan);
        AddTextField(kText);
        // The action captures this, so it must not run after the screen is gone. kUnlisted is left
        // out on purpose, to show what an unknown button does.
        SetButtonCommands({{kListed, [this] { ++listedRuns; }}});
    }

    int listedRuns = 0;

private:
    static const DialogTemplate& Template() {
        using enum ControlKind;
        // Only the caption names a font of its own; the scan field is later compared with it to
        // show that the bold font does not spread.
        static const DialogTemplate kTemplate{
            1,
            136,
            152,
            {
                {kCaption,
                 Label,
                 "Caption",
                 {0, 0, 135, 12},
                 ControlStyle::kNone,
                 TemplateFonts::kBold18},
                {kScan, Edit, "", {0, 20, 100, 12}},
                {kText, Edit, "", {0, 40, 100, 12}},
                {kListed, PushButton, "Listed", {0, 60, 50, 14}},
                {kUnlisted, PushButton, "Unlisted", {60, 60, 50, 14}},
            }};
        return kTemplate;
    }
};

TEST(FormView, TemplateFontsAndTheButtonListAreTheScreensOwn) {
    test::GuiApp();
    KeyboardFrame frame;
    FieldScreen screen(frame);
    const QFont caption = screen.Control(FieldScreen::kCaption)->font();
    EXPECT_TRUE(caption.bold());
    EXPECT_FALSE(screen.Control(FieldScreen::kScan)->font().bold()) << "the template font stays";

    QTest::mouseClick(screen.Control(FieldScreen::kListed), Qt::LeftButton);
    EXPECT_EQ(screen.listedRuns, 1);
    // A direct command must run the same action as the click and report it as handled, which takes
    // the count from 1 to 2.
    EXPECT_TRUE(screen.OnCommand(FieldScreen::kListed));
    EXPECT_EQ(screen.listedRuns, 2);
    EXPECT_TRUE(screen.HandlesCommand(FieldScreen::kListed));
    // Neither the button without an action nor the general back command belongs to the list. Both
    // are refused, and the count checked after the loop is still 2.
    for (const unsigned command : {unsigned{FieldScreen::kUnlisted}, NavigationCommand::kBack}) {
        EXPECT_FALSE(screen.OnCommand(command)) << command;
        EXPECT_FALSE(screen.HandlesCommand(command)) << command;
    }
    EXPECT_EQ(screen.listedRuns, 2);
}

TEST(FormView, InputFieldsRaiseTheKeyboardOnEntryAndOnlyScanFieldsStartEmpty) {
    test::GuiApp();
    using Request = InputPanelRequest;
    struct Case {
        const char* what;
        // The document keeps the setting as text, "Y" or "N".
        const char* keyboardSetting;
        int field;
        bool move; // a real move rather than the window's activation coming back
        std::vector<Request> requests;
        QString textAfter;
    };
    // The last two rows carry the difference: when the activation comes back, a scan field asks
    // for the keyboard again and a text field does not. Both keep what was typed, since emptying
    // belongs to a real move into a scan field.
    const Case cases[] = {
        {"a move into a scan field", "Y", FieldScreen::kScan, true, {Request::Raise}, ""},
        {"a move into a text field", "Y", FieldScreen::kText, true, {Request::Raise}, "typed"},
        {"no keyboard asked for", "N", FieldScreen::kScan, true, {}, ""},
        {"a scan field after a dialog", "Y", FieldScreen::kScan, false, {Request::Raise}, "typed"},
        {"a text field after a dialog", "Y", FieldScreen::kText, false, {}, "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardFrame frame;
        frame.doc.showScreenKeyboard = c.keyboardSetting;
        FieldScreen screen(frame);
        screen.show();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        // Puts the focus on a button first; if the field already had it, setFocus would cause no
        // focus event and the move would not be one.
        screen.Control(FieldScreen::kListed)->setFocus(Qt::TabFocusReason);
        auto* field = screen.ControlAs<QLineEdit>(c.field);
        // Set after the focus has been moved away, so an earlier entry into the scan field cannot
        // have emptied it already.
        field->setText(QStringLiteral("typed"));
        // Showing the window and moving to the button may have made requests; what is compared
        // must come from the next step alone.
        frame.requests.clear();
        if (c.move) {
            field->setFocus(Qt::TabFocusReason);
        } else {
            // Sends the event a field gets when its window becomes active again, for example after
            // a dialog closes. The focus itself does not move, and the reason in the event is what
            // tells the two apart.
            QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(field, &back);
        }
        EXPECT_EQ(frame.requests, c.requests);
        EXPECT_EQ(field->text(), c.textAfter);
    }
}

TEST(FormView, OnlyAMoveToAnotherControlLowersTheKeyboard) {
    test::GuiApp();
    KeyboardFrame frame;
    FieldScreen screen(frame);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    // Both kinds of input field must behave alike on leaving, although they differ on entry.
    for (const int id : {FieldScreen::kScan, FieldScreen::kText}) {
        SCOPED_TRACE(id);
        screen.Control(id)->setFocus(Qt::TabFocusReason);
        // Drops whatever entering the field asked for, so that the list holds just what leaving it
        // causes.
        frame.requests.clear();
        screen.Control(FieldScreen::kListed)->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(frame.requests, (std::vector<InputPanelRequest>{InputPanelRequest::Lower}));

        // The focus going nowhere (the screen hidden, the window closing) is
        // no step of the operator's.
        screen.Control(id)->setFocus(Qt::TabFocusReason);
        frame.requests.clear();
        // clearFocus takes the focus from the field without giving it to another control, so the
        // keyboard must stay as it is.
        screen.Control(id)->clearFocus();
        EXPECT_TRUE(frame.requests.empty());
    }
}

} // namespace
} // namespace harvo
