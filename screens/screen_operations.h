#pragma once

namespace harvo {

// Operations of particular screens that the screen switch calls through the
// main frame. A screen implements the interface of its kind; the frame finds
// it on the current screen, and when the current screen has none the call does
// nothing.

class ISettingsSaver {
public:
    virtual ~ISettingsSaver() = default;
    // False when nothing was saved; the operator has been told why.
    virtual bool SaveSettings() = 0;
};

class IStockAreaSelection {
public:
    virtual ~IStockAreaSelection() = default;
    virtual void StoreStockAreaSelection() = 0;
};

class IConfirmPicking {
public:
    virtual ~IConfirmPicking() = default;
    virtual void StorePickedQuantity() = 0;
    virtual bool IsPickListFinished() = 0;
    virtual void RefreshPickLine() = 0;
    virtual void ShowPickLineInstructions() = 0;
    virtual void CancelPicking() = 0;
};

} // namespace harvo
