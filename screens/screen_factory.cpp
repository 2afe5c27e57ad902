#include "screens/screen_factory.h"

#include "screens/harvo_form_view.h"

namespace harvo {

std::unique_ptr<CFormView> CreateHarvoScreen(ScreenNumber screen, IScreenFrame& frame) {
    switch (screen) {
    case ScreenNumber::Start:
        return std::make_unique<CHarvoFormView>(frame);
    default:
        return nullptr;
    }
}

} // namespace harvo
