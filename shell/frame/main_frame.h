#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "screens/screen_frame.h"
#include "shell/document/dialog_host.h"
#include "shell/document/screen_number.h"
#include "shell/frame/frame_screens.h"
#include "shell/switch/screen_host.h"
#include "shell/switch/screen_switch.h"

class QAction;
class QDialog;
class QMenu;

namespace harvo {

class CFormView;
class CInputPanel;
class CMenuBar;
class CTitleStrip;
class IMessageRunner;

// Creates a fresh instance of screen n on the frame, or nothing when that
// screen cannot be made.
using ScreenFactory = std::function<std::unique_ptr<CFormView>(ScreenNumber, IScreenFrame&)>;

// Runs a modal dialog and gives its result; tests replace it so that nothing
// ever waits on a real window.
using ModalRunner = std::function<int(QDialog&)>;

// The one window of the program: the device screen of 240 by 320 pixels with
// the title strip at the top, the current screen, the on-screen keyboard and
// the menu bar at the bottom. It routes commands (the current screen first,
// then the navigation range to the screen switch, then its own Back, Exit and
// About), turns the navigation keys the screen leaves into Back and Forward,
// and carries out the screen changes the switch decides. It never talks to the
// server itself and never decides a flow.
class CMainFrame final : public QWidget, public IScreenFrame, public IScreenHost {
    Q_OBJECT

public:
    static constexpr int kTitleStripHeight = 26;
    static constexpr int kMenuBarHeight = 26;
    static constexpr int kTitleHeight = 20;

    CMainFrame(CHarvoDoc& doc, IMessageRunner& messages, IDialogHost& dialogs,
               ScreenFactory screenFactory, PasswordCheck passwordCheck, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The start-up steps: the start screen, the window, the start screen's
    // soft keys with Settings taken out of the Action menu again.
    bool Start();

    void SetModalRunner(ModalRunner runner) { m_modalRunner = std::move(runner); }

    CFormView* currentScreen() const { return m_screens.current(); }
    CMenuBar* menuBar() const { return m_menuBar; }
    CInputPanel* inputPanel() const { return m_inputPanel; }
    QMenu* appMenu() const;
    QMenu* helpMenu() const;
    // Brings a menu's items to the state they have when the operator opens it.
    void UpdateMenuState(QMenu& menu);

    // IScreenFrame
    CHarvoDoc& Document() override { return m_doc; }
    IDialogHost& DialogHost() override;
    IMessageRunner& MessageRunner() override { return m_messages; }
    void SendCommand(unsigned command) override;
    void SwitchScreen(unsigned command) override;
    void LabelMenuBar() override;
    QMenu* ActionMenu() override;
    void LayoutBottomBar(CFormView& screen, const std::array<int, 6>& buttons,
                         int statusStripId) override;
    void FitToKeyboard(CFormView& screen) override;
    void SetInputPanel(InputPanelRequest request) override;
    void ShowScanNotTaken() override;
    // The note of ShowScanNotTaken alone, without the cue.
    void NoteScanNotTaken();
    // After any dialog: the keyboard focus back on the current screen's input.
    void RestoreScreenInput();
    // The busy sign in the title strip.
    void ShowBusy(bool busy);
    CTitleStrip* titleStrip() const { return m_titleStrip; }
    std::string Translate(std::string_view key) override;
    int ScreenWidth() const override { return m_screenWidth; }
    int TitleHeight() const override { return kTitleHeight; }

    // IScreenHost
    int CurrentSoftKeySet() const override { return m_currentSoftKeySet; }
    bool SaveSettings() override;
    void StoreStockAreaSelection() override;
    void StorePickedQuantity() override;
    bool IsPickListFinished() override;
    void RefreshPickLine() override;
    void ShowPickLineInstructions() override;
    void CancelPicking() override;
    bool CreateScreen(ScreenNumber screen) override;
    void ApplySoftKeySet(int set) override;
    void ShowCreatedScreen() override;
    void DestroyOldScreen() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class FrameDialogHost;

    void BuildMenus();
    void OnMenuTriggered(QAction* action);
    void ShowAbout();
    bool HandleNavigationKey(QKeyEvent& event);
    // The bar's buttons and strip at their places, the strip's text kept.
    void PlaceBottomBar(CFormView& screen, const std::array<int, 6>& buttons, int statusStripId);
    // The text of the job just finished, in the new screen's bottom bar.
    void ShowOutcome(CFormView& screen);
    // A note in the screen's bottom bar beside its buttons; false when they
    // leave no room for it.
    bool ShowBarNote(CFormView& screen, const std::string& text, const QColor& colour);
    // A modal closed over the current screen: the screen becomes active again.
    void ModalClosed();
    void TakeBackActivation();
    void BusyEnded();
    void ActivateScreenAgain();
    void RaiseKeyboardForField();

    CHarvoDoc& m_doc;
    IMessageRunner& m_messages;
    std::unique_ptr<FrameDialogHost> m_dialogs;
    ScreenFactory m_screenFactory;
    ScreenSwitch m_switch;
    ModalRunner m_modalRunner;

    CTitleStrip* m_titleStrip = nullptr;
    QWidget* m_client = nullptr;
    CInputPanel* m_inputPanel = nullptr;
    CMenuBar* m_menuBar = nullptr;

    int m_currentSoftKeySet = -1;
    int m_screenWidth;
    int m_screenHeight;
    int m_switchDepth = 0;
    bool m_activationPending = false;
    bool m_lostActivation = false;

    // Last, so the screens go first, while the rest of the frame is whole: a
    // focused field's focus-out on the way down reaches the frame through its
    // screen.
    FrameScreens m_screens;
};

} // namespace harvo
