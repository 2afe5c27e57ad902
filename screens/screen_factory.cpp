#include "screens/screen_factory.h"

#include "screens/harvo_form_view.h"
#include "screens/select_new_location_form.h"
#include "screens/select_product_size_grade.h"

namespace harvo {

std::unique_ptr<CFormView> CreateHarvoScreen(ScreenNumber screen, IScreenFrame& frame) {
    switch (screen) {
    case ScreenNumber::Start:
        return std::make_unique<CHarvoFormView>(frame);
    case ScreenNumber::SelectProduct:
        return std::make_unique<CSelectProductSizeGrade>(frame);
    case ScreenNumber::SelectNewLocation:
        return std::make_unique<CSelectNewLocationForm>(frame);
    default:
        return nullptr;
    }
}

} // namespace harvo
