#include "screens/setting_view_template.h"

#include "screens/setting_view.h"

namespace harvo {

const DialogTemplate& SettingViewTemplate() {
    using namespace ControlStyle;
    using enum ControlKind;
    using V = CSettingView;
    static const DialogTemplate kTemplate{
        142,
        135,
        152,
        {
            {V::kTitleLabel, TitleLabel, "Settings", {0, 0, 137, 8}, kCentre},
            {V::kTabs, TabBar, "Tab1", {0, 114, 137, 13}},
            // The user page.
            {V::kLanguageCaption, StaticText, "Language", {3, 19, 47, 8}},
            {V::kLanguageList, ComboBox, "", {51, 16, 84, 51}},
            {V::kKeyboardCheck, CheckBox, "On-Screen Keyboard Active", {2, 34, 133, 10}},
            {V::kCuesCheck, CheckBox, "Audible Cues", {2, 48, 133, 10}},
            {V::kCueVolumeCaption, StaticText, "Cue Volume", {3, 64, 47, 8}},
            {V::kCueVolumeList, ComboBox, "", {51, 61, 84, 51}},
            // The system page.
            {V::kStandardPath,
             RadioButton,
             "Standard web service path",
             {1, 12, 134, 10},
             kGroupStart},
            {V::kCustomPath, RadioButton, "Custom path", {1, 27, 58, 10}},
            {V::kPathField, Edit, "", {61, 25, 74, 12}, kBorder},
            {V::kPlantCodeCaption, StaticText, "Plant Code", {2, 41, 58, 8}},
            {V::kPlantCode, Edit, "", {61, 39, 49, 12}, kBorder},
            {V::kPdaCodeCaption, StaticText, "PDA Code", {2, 55, 58, 8}},
            {V::kPdaCode, Edit, "", {61, 52, 49, 12}, kBorder},
            {V::kHostCaption, StaticText, "Host IP", {2, 68, 58, 8}},
            {V::kHost, Edit, "", {61, 66, 74, 12}, kBorder},
            {V::kPortCaption, StaticText, "Port Number", {2, 80, 58, 8}},
            {V::kPort, Edit, "", {61, 80, 49, 12}, kBorder | kNumber},
            {V::kDataStorageCaption, StaticText, "Data Storage", {2, 96, 58, 8}},
            {V::kStorageList, ComboBox, "", {61, 95, 74, 43}},
            // The bottom bar.
            {V::kOkButton, IconButton, "", {1, 128, 28, 23}},
            {V::kCancelButton, IconButton, "", {31, 128, 28, 23}},
            {V::kTestButton, IconButton, "", {63, 128, 28, 23}},
            {V::kStatusStrip, StatusLabel, "Static", {107, 141, 19, 8}, kBorder},
        }};
    return kTemplate;
}

} // namespace harvo
