/*
 * Maps a screen number to a newly built form, handed over as its common base class.
 */
#include "screens/screen_factory.h"

#include "screens/confirm_picking_view.h"
#include "screens/confirm_quantity_counted_view.h"
#include "screens/harvo_form_view.h"
#include "screens/pick_list_form.h"
#include "screens/scan_unique_items_form.h"
#include "screens/select_new_location_form.h"
#include "screens/select_product_size_grade.h"
#include "screens/setting_view.h"
#include "screens/stock_area_view.h"
#include "screens/stockroom_location_view.h"

namespace harvo {

// The caller owns the form, which is built without a Qt parent here; if one is given later, the
// pointer must be released, or both would delete it. The forms keep using the frame after
// construction, so it has to outlive them.
std::unique_ptr<CFormView> CreateHarvoScreen(ScreenNumber screen, IScreenFrame& frame) {
    switch (screen) {
    case ScreenNumber::Start:
        return std::make_unique<CHarvoFormView>(frame);
    case ScreenNumber::Settings:
        return std::make_unique<CSettingView>(frame);
    case ScreenNumber::StockArea:
        return std::make_unique<CStockAreaView>(frame);
    case ScreenNumber::PickList:
        return std::make_unique<CPickListForm>(frame);
    case ScreenNumber::ConfirmPicking:
        return std::make_unique<ConfirmPickingView>(frame);
    case ScreenNumber::ScanUniqueItems:
        return std::make_unique<CScanUniqueItemsForm>(frame);
    case ScreenNumber::ScanLocation:
        return std::make_unique<CStockroomLocationView>(frame);
    case ScreenNumber::ConfirmCountedQuantity:
        return std::make_unique<CConfirmQuantityCountedView>(frame);
    case ScreenNumber::SelectProduct:
        return std::make_unique<CSelectProductSizeGrade>(frame);
    case ScreenNumber::SelectNewLocation:
        return std::make_unique<CSelectNewLocationForm>(frame);
    // Callers must test for the empty pointer. Because of this default, a new screen number
    // compiles without a case and yields no screen until one is added.
    default:
        return nullptr;
    }
}

} // namespace harvo
