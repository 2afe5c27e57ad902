#pragma once

#include "shell/document/screen_number.h"

namespace harvo {

// What the screen switch needs of the main frame: the current screen's
// operations that the flows call, and the steps of a screen change. The GUI's
// frame implements it; tests use a fake. An operation of a screen that is not
// the current one does nothing (IsPickListFinished then answers false).
class IScreenHost {
public:
    virtual ~IScreenHost() = default;

    // The screen whose soft-key set is applied now: its number, or -1 before
    // the first set was applied at start-up.
    virtual int CurrentSoftKeySet() const = 0;

    // Settings screen: write the edited values to the document and the file.
    // False when the file could not be written: the screen has told the
    // operator, and the document and the file stay as they were.
    virtual bool SaveSettings() = 0;

    // Stockroom and area selection: put the chosen stockroom and area into
    // the document.
    virtual void StoreStockAreaSelection() = 0;

    // Confirm picking screen.
    virtual void StorePickedQuantity() = 0;
    virtual bool IsPickListFinished() = 0;
    virtual void RefreshPickLine() = 0;
    virtual void ShowPickLineInstructions() = 0;
    virtual void CancelPicking() = 0;

    // A screen change, called in this order: create a fresh instance of the
    // next screen (false when that failed: the old screen then stays and no
    // further step runs), apply its soft-key set, show and first-initialise
    // the new screen and make it the active one, then destroy the old screen.
    // The soft keys come before the first initialisation so that a screen may
    // adjust its items while it initialises.
    virtual bool CreateScreen(ScreenNumber screen) = 0;
    virtual void ApplySoftKeySet(int set) = 0;
    virtual void ShowCreatedScreen() = 0;
    virtual void DestroyOldScreen() = 0;
};

} // namespace harvo
