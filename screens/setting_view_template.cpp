#include "screens/setting_view_template.h"

namespace harvo {

const DialogTemplate& SettingViewTemplate() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        142,
        135,
        152,
        {
            {1007, ControlKind::TitleLabel, "Settings", {0, 0, 137, 8}, kCentre},
            {1057, ControlKind::TabBar, "Tab1", {0, 114, 137, 13}},
            // The user page.
            {1020, ControlKind::StaticText, "Language", {3, 19, 47, 8}},
            {1012, ControlKind::ComboBox, "", {51, 16, 84, 51}},
            {1014, ControlKind::CheckBox, "On-Screen Keyboard Active", {2, 34, 133, 10}},
            {1025, ControlKind::CheckBox, "Audible Cues", {2, 48, 133, 10}},
            {1026, ControlKind::StaticText, "Cue Volume", {3, 64, 47, 8}},
            {1013, ControlKind::ComboBox, "", {51, 61, 84, 51}},
            // The system page.
            {1060,
             ControlKind::RadioButton,
             "Standard web service path",
             {1, 12, 134, 10},
             kGroupStart},
            {1067, ControlKind::RadioButton, "Custom path", {1, 27, 58, 10}},
            {1068, ControlKind::Edit, "", {61, 25, 74, 12}, kBorder},
            {1021, ControlKind::StaticText, "Plant Code", {2, 41, 58, 8}},
            {1041, ControlKind::Edit, "", {61, 39, 49, 12}, kBorder},
            {1022, ControlKind::StaticText, "PDA Code", {2, 55, 58, 8}},
            {1042, ControlKind::Edit, "", {61, 52, 49, 12}, kBorder},
            {1023, ControlKind::StaticText, "Host IP", {2, 68, 58, 8}},
            {1043, ControlKind::Edit, "", {61, 66, 74, 12}, kBorder},
            {1024, ControlKind::StaticText, "Port Number", {2, 80, 58, 8}},
            {1044, ControlKind::Edit, "", {61, 80, 49, 12}, kBorder | kNumber},
            {1019, ControlKind::StaticText, "Data Storage", {2, 96, 58, 8}},
            {1011, ControlKind::ComboBox, "", {61, 95, 74, 43}},
            // The bottom bar.
            {1015, ControlKind::IconButton, "", {1, 128, 28, 23}},
            {1016, ControlKind::IconButton, "", {31, 128, 28, 23}},
            {1001, ControlKind::IconButton, "", {63, 128, 28, 23}},
            {1056, ControlKind::StatusLabel, "Static", {107, 141, 19, 8}, kBorder},
        }};
    return kTemplate;
}

} // namespace harvo
