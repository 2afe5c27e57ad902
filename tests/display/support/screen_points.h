#pragma once

#include "display/support/x_display.h"

// Points of the 240 x 320 window the real-display tests tap or look at, in
// window pixels: the screens' dialog units at 7/4 pixel each, below the 26
// pixel title strip. A field's point lies at its right end, where no text
// covers the background.
namespace harvo::display::points {

struct Point {
    int x;
    int y;
};

// The bottom bar: six buttons of 38 pixels from x = 1, 40 apart.
constexpr Point BottomButton(int index) {
    return Point{1 + 40 * index + 19, 268};
}

// The menu bar.
constexpr Point kKeyboardButton{149, 307};

// Start screen.
constexpr Point kSettingsButton = BottomButton(0);

// Confirm picking.
constexpr Point kPickScanField{218, 117};
constexpr Point kPickMoveButton = BottomButton(5);

// Scan location.
constexpr Point kLocationField{216, 87};
constexpr Point kLocationStartButton = BottomButton(1);

// Confirm counted quantity (and the quantity of a move).
constexpr Point kCountField{200, 230};
constexpr Point kCountSaveButton = BottomButton(1);

// Scan unique items.
constexpr Point kItemField{218, 232};

// Select new location.
constexpr Point kTargetField{218, 232};

// Field backgrounds.
constexpr Rgb kAccepted{0, 255, 0};
constexpr Rgb kRefused{255, 51, 51};
constexpr Rgb kPlain{255, 255, 255};
// The dotted frame of the focused icon button.
constexpr Rgb kFocusMark{0, 0, 160};

} // namespace harvo::display::points
