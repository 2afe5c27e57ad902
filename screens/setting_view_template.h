#pragma once

#include "screens/dialog_template.h"

namespace harvo {

// The settings screen's dialog template (142).
const DialogTemplate& SettingViewTemplate();

} // namespace harvo
