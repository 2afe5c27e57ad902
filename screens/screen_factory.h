#pragma once

#include <memory>

#include "shell/document/screen_number.h"

namespace harvo {

class CFormView;
class IScreenFrame;

// A fresh instance of a screen on the frame; none for a screen this build
// cannot show yet, which leaves the current screen in place.
std::unique_ptr<CFormView> CreateHarvoScreen(ScreenNumber screen, IScreenFrame& frame);

} // namespace harvo
