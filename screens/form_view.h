#pragma once

#include <array>
#include <string>

#include <QWidget>

#include "screens/data_exchange.h"
#include "screens/dialog_template.h"
#include "screens/template_builder.h"

class QKeyEvent;

namespace harvo {

class CHarvoDoc;
class CIconButton;
class IScreenFrame;
class IStyledControl;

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
// the screen took it. Keys: the frame offers every key-down first to
// PreTranslateKey, whose default hands Enter and the arrow keys to OnEnterKey
// and OnArrowKey; what they return false for goes on to the frame's navigation
// (Enter and Right arrow go forward, Escape and Left arrow back) or to the
// focused control.
class CFormView : public QWidget {
    Q_OBJECT

public:
    CFormView(IScreenFrame& frame, const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~CFormView() override;

    int templateId() const { return m_templateId; }

    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const {
        return dynamic_cast<T*>(Control(id));
    }
    IStyledControl* StyledControl(int id) const;
    CIconButton* IconButton(int id) const;
    const ControlMap& Controls() const { return m_controls; }

    void SetControlText(int id, const std::string& text);
    std::string ControlText(int id) const;

    void UpdateData(DataDirection direction);

    // Run by the frame when it shows the screen; OnInitialUpdate runs only the
    // first time.
    void InitialUpdate();
    bool initialised() const { return m_initialised; }
    // Run by the frame every time the screen becomes active.
    void Activate();

    virtual bool OnCommand(unsigned command);
    // Whether the screen takes a command below the navigation range; the
    // frame enables such Action-menu items by it.
    virtual bool HandlesCommand(unsigned command) const;

    // True when the screen consumed the key.
    virtual bool PreTranslateKey(QKeyEvent& event);

    // The on-screen keyboard was raised or lowered.
    virtual void OnKeyboardChanged() {}

    // The ids of the bottom bar's buttons (0 for a free place) and of its
    // status strip, as the screen laid them out.
    const std::array<int, 6>& BottomBarButtons() const { return m_bottomBar; }
    int StatusStripId() const { return m_statusStripId; }

    // Whether a focus change of this reason is the focus really moving
    // between controls, rather than leaving and coming back with the
    // window's activation, a pop-up or the menu bar.
    static bool IsFocusMove(Qt::FocusReason reason);

protected:
    IScreenFrame& Frame() const { return m_frame; }
    CHarvoDoc& Document() const;

    virtual void DoDataExchange(CDataExchange& exchange);
    virtual void OnInitialUpdate() {}
    virtual void OnActivateView() {}
    virtual bool OnEnterKey(int focusedId);
    // key is Qt::Key_Left, Key_Right, Key_Up or Key_Down.
    virtual bool OnArrowKey(int key, int focusedId);
    // The focus moved into or out of control `id` within the window: a tap,
    // Tab or the screen's own setFocus. The focus leaving with the window's
    // activation (a dialog over it, another window) or for a menu, and coming
    // back, is no move and reaches neither.
    virtual void OnFocusIn(int id);
    virtual void OnFocusOut(int id);

    // The frame's common bottom-bar layout for this screen.
    void LayoutBottomBar(const std::array<int, 6>& buttons, int statusStripId);

    // The id of the focused control of this screen, or -1. It is the control
    // the window hands keys to, also while the window is not the active one.
    int FocusedControlId() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IScreenFrame& m_frame;
    int m_templateId = 0;
    ControlMap m_controls;
    std::array<int, 6> m_bottomBar{};
    int m_statusStripId = -1;
    bool m_initialised = false;
};

} // namespace harvo
