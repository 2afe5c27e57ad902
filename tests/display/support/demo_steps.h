#pragma once

#include <string>
#include <string_view>

#include "display/support/x_display.h"

namespace harvo::display {

class DisplayHandheld;

// The steps every job of the demo warehouse begins with, by keys as an
// operator with a scanner does them. Each waits for the answer that ends its
// step, so the next keys reach the screen that follows; false (and a failure
// of the test) when that never came.

// Start screen: Enter fetches the device's settings and opens the stockroom
// and area selection.
bool OpenStockArea(DisplayHandheld& handheld);
// Stockroom and area selection (its defaults, MAIN area A): Enter fetches the
// pick list, Enter on the overview fetches its first line.
bool StartPicking(DisplayHandheld& handheld);
// Stockroom and area selection: Tab to Stock Count or Move Stock and Space.
bool OpenStockCount(DisplayHandheld& handheld);
bool OpenMoveStock(DisplayHandheld& handheld);

// Scan location and select new location screens: the scan is checked with the
// server and the field turns green.
bool ScanAcceptedLocation(DisplayHandheld& handheld, std::string_view code);

// Confirm picking: scans the line's location (the field turns green), types
// the quantity, Enter to check it and Enter to confirm; waits for the
// server's answer.
bool PickShownLine(DisplayHandheld& handheld, std::string_view location, int quantity);

// What follows a saved count: the next count line (or the server's "no more
// lines"), or the scan of unique items when the count differs.
enum class AfterCount { NextLine, UniqueItems };

// Confirm counted quantity: types the count, Enter to check, Enter to save;
// waits for the answer to the count and, after an equal count, for the next
// count line.
bool CountShownLine(DisplayHandheld& handheld, int counted,
                    AfterCount after = AfterCount::NextLine);

// Scan unique items: a scan the server takes.
bool ScanAcceptedItem(DisplayHandheld& handheld, std::string_view code);

// Scan unique items: OK through the Action menu and Yes to "all scanned?";
// waits for the answer of the message that finishes the step.
bool FinishUniqueItems(DisplayHandheld& handheld, std::string_view answerLog);

// Select new location: scans the target (the field turns green) and moves
// through the Action menu's Start; waits for the move's answer.
bool MoveToTarget(DisplayHandheld& handheld, std::string_view target);

// The whole of list 5001 from the start screen, its count-first line
// included, ending on the stockroom and area selection.
bool PickList5001(DisplayHandheld& handheld);

// Whether the dialog shows its caption itself, as a grey strip with white
// text across its top: without a window manager nothing else draws one.
bool CaptionShown(DisplayHandheld& handheld, const TopLevel& dialog);

// The pick line's QtyPicked in the last pick line request, or "" when none.
std::string LastQtyPicked(const DisplayHandheld& handheld);
// The quantity picked that the server recorded for a line of a list.
long long RecordedPicked(const DisplayHandheld& handheld, int list, int sequence);

} // namespace harvo::display
