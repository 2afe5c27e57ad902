#pragma once

namespace harvo::NavigationCommand {

// Commands that screens hand to the screen switch. The document's command
// routing takes every id from kFirst to kLast; ids below kFirst are the
// screens' own button ids and stay with the screen.
inline constexpr unsigned kFirst = 32800;
inline constexpr unsigned kLast = 32900;

// The navigation keys: Escape and Left arrow give Back, Enter and Right arrow
// give Forward; the switch turns them into the current screen's own command.
inline constexpr unsigned kBack = 32800;
inline constexpr unsigned kForward = 32801;

inline constexpr unsigned kSettingsCancel = 32802;
inline constexpr unsigned kSettingsOk = 32803;
inline constexpr unsigned kSettingsTest = 32804;
inline constexpr unsigned kStart = 32805;
inline constexpr unsigned kActionPlaceholder = 32807;
inline constexpr unsigned kOpenSettings = 32808;
inline constexpr unsigned kStockAreaBack = 32809;
inline constexpr unsigned kPickListBack = 32810;
inline constexpr unsigned kPickListStart = 32811;
inline constexpr unsigned kStartPicking = 32812;
inline constexpr unsigned kConfirmPickingBack = 32813;
inline constexpr unsigned kConfirmPickingSave = 32814;
inline constexpr unsigned kConfirmPickingInfo = 32815;
inline constexpr unsigned kConfirmPickingCancel = 32816;
inline constexpr unsigned kStockCount = 32817;
inline constexpr unsigned kMoveStock = 32818;
inline constexpr unsigned kScanLocationBack = 32819;
inline constexpr unsigned kScanLocationStart = 32820;
inline constexpr unsigned kConfirmCountedBack = 32821;
inline constexpr unsigned kConfirmCountedSave = 32822;
inline constexpr unsigned kCountFromPicking = 32823;
inline constexpr unsigned kMoveFromPicking = 32824;
inline constexpr unsigned kSelectProductStart = 32825;
inline constexpr unsigned kScanUniqueItemsBack = 32826;
inline constexpr unsigned kScanUniqueItemsDone = 32827;
inline constexpr unsigned kSelectNewLocationBack = 32828;
inline constexpr unsigned kSelectNewLocationMove = 32829;
inline constexpr unsigned kSelectProductBack = 32830;

// Frame and application commands outside the navigation range.
inline constexpr unsigned kAbout = 57664;
inline constexpr unsigned kExit = 57665;

constexpr bool IsNavigationCommand(unsigned command) {
    return command >= kFirst && command <= kLast;
}

} // namespace harvo::NavigationCommand
