#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <QWidget>

#include "screens/data_exchange.h"
#include "screens/dialog_template.h"
#include "screens/icon_set.h"
#include "screens/key_burst.h"
#include "screens/scan_field.h"
#include "screens/template_builder.h"

class QKeyEvent;

namespace harvo {

class CHarvoDoc;
class CIconButton;
class IScreenFrame;
class IStyleable;

// The base of every screen: a form built from a dialog template given as data.
// A screen reaches its controls by id, binds its members to them in
// DoDataExchange, does its one-time set-up in OnInitialUpdate (run once per
// instance, however often the frame asks) and its per-showing work in
// OnActivateView, which runs whenever the screen becomes active: when the
// frame shows it, when the window is activated again, and after a modal of the
// frame's dialog host closed over it. A screen never creates another screen:
// it hands navigation commands to the frame.
//
// Commands: a click on any button of the template calls OnCommand with the
// button's id, as does the Action-menu item of the same id; return true when
// the screen took it. A screen lists what its buttons do once, in
// SetButtonCommands, and both OnCommand and HandlesCommand answer from that
// list. Keys: the frame offers every key-down first to
// PreTranslateKey, whose default hands Enter and the arrow keys to OnEnterKey
// and OnArrowKey; what they return false for goes on to the frame's navigation
// (Enter and Right arrow go forward, Escape and Left arrow back) or to the
// focused control.
//
// Input fields: a screen lists its entry fields once, as scan fields
// (AddScanField) or text fields (AddTextField), and the form view keeps the
// focus rules of both. A real move of the focus into one (a tap, Tab,
// FocusInput) raises the on-screen keyboard when KeyboardWanted(); a scan
// field also starts afresh, empty, so a scan never lands behind an earlier
// one. A real move out to another control lowers the keyboard. The focus
// leaving and coming back with a dialog, a menu or the window's activation is
// no move: the value stays, and a scan field raises the keyboard again when it
// is wanted, since the dialog lowered it.
//
// Scans: a field that takes digits only refuses a scan holding anything else
// whole (emptied, red, the refused cue) and drops the rest of its keys, Enter
// included; a list or drop-down takes no characters, so a scan never chooses
// its row. Buttons take the focus only by Tab: a tap leaves it in the field
// the screen waits for, and after a dialog RestoreInputFocus brings it back
// there.
class CFormView : public QWidget {
    Q_OBJECT

public:
    // The ids every screen's template gives its title strip and the status
    // strip behind its bottom bar.
    static constexpr int kTitleLabel = 1007;
    static constexpr int kStatusStrip = 1056;

    // Controls get the fonts of their template rows.
    CFormView(IScreenFrame& frame, const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~CFormView() override;

    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const {
        return dynamic_cast<T*>(Control(id));
    }
    IStyleable* StyledControl(int id) const;
    CIconButton* IconButton(int id) const;
    const ControlMap& Controls() const { return m_controls; }

    void SetControlText(int id, const std::string& text);
    std::string ControlText(int id) const;

    void UpdateData(DataDirection direction);

    // Run by the frame when it shows the screen; OnInitialUpdate runs only the
    // first time.
    void InitialUpdate();
    // Run by the frame every time the screen becomes active.
    void Activate();

    // Runs the action listed for a button id and returns true; false for any
    // other command.
    virtual bool OnCommand(unsigned command);
    // Whether the screen takes a command below the navigation range: the
    // buttons it listed. The frame enables such Action-menu items by it.
    virtual bool HandlesCommand(unsigned command) const;

    // True when the key belongs to a scan the focused control refuses; the
    // frame asks before PreTranslateKey, and such a key reaches nothing.
    bool RefusesScanKey(const QKeyEvent& key);

    // True when the screen consumed the key.
    virtual bool PreTranslateKey(QKeyEvent& event);

    // The on-screen keyboard was raised or lowered: by default the frame fits
    // the screen to it (FitToKeyboard).
    virtual void OnKeyboardChanged();

    // The ids of the bottom bar's buttons (0 for a free place) and of its
    // status strip, as the screen laid them out.
    const std::array<int, 6>& BottomBarButtons() const { return m_bottomBar; }
    int StatusStripId() const { return m_statusStripId; }

    // Gives the keyboard focus back to the control the screen waits for input
    // in (InputFieldId) unless an input field of the screen has it. It is no
    // move into the field: the value and its verdict stay, selected.
    void RestoreInputFocus();

    // Whether a focus change of this reason is the focus really moving
    // between controls, rather than leaving and coming back with the
    // window's activation, a pop-up or the menu bar.
    static bool IsFocusMove(Qt::FocusReason reason);

protected:
    // A button of the template and what a click on it, or on its Action-menu
    // item, does.
    struct ButtonCommand {
        int button = 0;
        std::function<void()> action;
    };
    // A label or button of the template and the translation key of its fixed
    // text.
    struct Caption {
        int id = 0;
        const char* key = nullptr;
    };
    // A bottom-bar button and its pictures.
    struct BottomBarButton {
        int id = 0;
        IconSet icons;
    };

    IScreenFrame& Frame() const { return m_frame; }
    CHarvoDoc& Document() const;

    // Registers edit field `id` as a scan field; the verdict piece lives as
    // long as the field.
    CScanField* AddScanField(int id, CScanField::Marking marking = CScanField::Marking::Coloured,
                             CScanField::Content content = CScanField::Content::Any);
    // Registers edit field `id` as a text field: it keeps its text on entry.
    void AddTextField(int id);
    // Moves the focus into input field `id` as a real move, also while the
    // window is not the active one; nothing happens when it has the focus.
    void FocusInput(int id);
    // The control the screen waits for input in: by default the input field
    // that had the focus last, or else the first one registered that can take
    // it; -1 for none.
    virtual int InputFieldId() const;
    // Whether a real move into an input field raises the on-screen keyboard:
    // by default as the device settings say.
    virtual bool KeyboardWanted() const;

    void SetButtonCommands(std::vector<ButtonCommand> commands);
    // Shows each control's text in the device language; texts set so are no
    // part of the data exchange.
    void SetCaptions(std::initializer_list<Caption> captions);

    virtual void DoDataExchange(CDataExchange& exchange);
    virtual void OnInitialUpdate() {}
    virtual void OnActivateView() {}
    virtual bool OnEnterKey(int focusedId);
    // key is Qt::Key_Left, Key_Right, Key_Up or Key_Down.
    virtual bool OnArrowKey(int key, int focusedId);
    // The arrow keys of a screen whose way back is a button: Left presses it,
    // Right is taken and does nothing, Up and Down go on to the focused
    // control.
    bool LeftArrowPresses(unsigned backButton, int key);
    // The focus moved into or out of control `id` within the window: a tap,
    // Tab or the screen's own setFocus. The focus leaving with the window's
    // activation (a dialog over it, another window) or for a menu, and coming
    // back, is no move and reaches neither.
    virtual void OnFocusIn(int id);
    virtual void OnFocusOut(int id);

    // Loads the buttons' pictures and lays them out left to right in the
    // frame's bottom bar, over the status strip.
    void LayoutBottomBar(std::initializer_list<BottomBarButton> buttons);

    // The id of the focused control of this screen, or -1. It is the control
    // the window hands keys to, also while the window is not the active one.
    int FocusedControlId() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class InputKind { Scan, Text };

    void InputFocusIn(int id, bool move);
    void InputFocusOut(int id);
    void EnterInput(int id);
    bool CanTakeFocus(int id) const;
    // True when the key is part of a scan the control refuses.
    bool RefusesKey(int id, const QKeyEvent& key);

    IScreenFrame& m_frame;
    ControlMap m_controls;
    std::vector<ButtonCommand> m_buttonCommands;
    std::map<int, InputKind> m_inputFields;
    std::vector<int> m_inputOrder;
    std::map<int, CScanField*> m_digitFields;
    int m_lastInputField = -1;
    // The scan being refused; its remaining keys are dropped.
    KeyBurst m_refused;
    std::array<int, 6> m_bottomBar{};
    int m_statusStripId = -1;
    bool m_initialised = false;
};

} // namespace harvo
