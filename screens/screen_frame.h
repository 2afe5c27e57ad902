#pragma once

#include <array>
#include <string>
#include <string_view>

class QMenu;

namespace harvo {

class CFormView;
class CHarvoDoc;
class IDialogHost;
class IMessageRunner;

enum class InputPanelRequest { Lower, Raise };

// What a screen may ask of the main frame. Screens never create one another:
// they hand navigation commands to the frame and leave the rest to it.
class IScreenFrame {
public:
    virtual ~IScreenFrame() = default;

    virtual CHarvoDoc& Document() = 0;
    virtual IDialogHost& DialogHost() = 0;
    virtual IMessageRunner& MessageRunner() = 0;

    // Routes a command as a menu item would: the current screen first, then
    // the document's navigation range (the screen switch), then the frame.
    virtual void SendCommand(unsigned command) = 0;
    virtual void SwitchScreen(unsigned command) = 0;

    // Puts the translated texts on the menu bar.
    virtual void LabelMenuBar() = 0;
    // The Action drop-down menu, for screens that change its items.
    virtual QMenu* ActionMenu() = 0;

    // The common geometry of every screen's bottom bar: up to six icon buttons
    // by control id (0 = none; the gap stays) and the status strip behind them.
    virtual void LayoutBottomBar(CFormView& screen, const std::array<int, 6>& buttons,
                                 int statusStripId) = 0;
    // Fits a screen to the area the on-screen keyboard leaves free.
    virtual void FitToKeyboard(CFormView& screen) = 0;
    virtual void SetInputPanel(InputPanelRequest request) = 0;
    // A scan that nothing took: the refused cue, and a note in the status
    // strip that asks for the scan again.
    virtual void ShowScanNotTaken() = 0;

    virtual std::string Translate(std::string_view key) = 0;

    virtual int ScreenWidth() const = 0;
    virtual int TitleHeight() const = 0;
};

} // namespace harvo
