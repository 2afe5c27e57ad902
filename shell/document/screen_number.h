#pragma once

namespace harvo {

// The screens of the client. A screen's number is also the index of its
// soft-key set in the shared document.
enum class ScreenNumber : int {
    Start = 0,
    Settings = 1,
    StockArea = 2,
    PickList = 3,
    ConfirmPicking = 4,
    ScanUniqueItems = 5,
    ScanLocation = 6,
    ConfirmCountedQuantity = 7,
    SelectProduct = 8,
    SelectNewLocation = 9,
};

inline constexpr int kScreenCount = 10;

constexpr int ToIndex(ScreenNumber screen) {
    return static_cast<int>(screen);
}

} // namespace harvo
