#pragma once

namespace harvo {

// The part of a bottom-bar icon button that the shared document needs, so a
// screen can enable a button and its Action-menu item in one step without the
// document knowing any widget.
class ISoftKeyButton {
public:
    virtual ~ISoftKeyButton() = default;
    virtual void SetButtonEnabled(bool enabled) = 0;
};

} // namespace harvo
