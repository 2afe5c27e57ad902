#pragma once

namespace harvo {

// The three pictures of an icon button, by resource id: as it stands, while
// it is pressed and while it is disabled.
struct IconSet {
    int normal = 0;
    int pressed = 0;
    int disabled = 0;
};

// The icon sets of the screens' bottom-bar buttons.
namespace Icons {
inline constexpr IconSet kSettings{191, 192, 193};
inline constexpr IconSet kStart{194, 195, 196};
inline constexpr IconSet kBack{200, 201, 202};
// OK and save.
inline constexpr IconSet kOk{210, 211, 212};
inline constexpr IconSet kCancel{246, 207, 208};
inline constexpr IconSet kTest{233, 232, 230};
inline constexpr IconSet kInfo{312, 280, 279};
inline constexpr IconSet kCount{329, 331, 330};
inline constexpr IconSet kMove{332, 334, 333};
} // namespace Icons

} // namespace harvo
