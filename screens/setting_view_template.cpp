/*
 * Describes the settings screen as data: one row per control with its id, kind, starting text,
 * rectangle and, where needed, style flags. The rows of the user page and the system page use the
 * same space under the title, so their rectangles overlap and only one page can be readable at a
 * time.
 */
#include "screens/setting_view.h"

// The settings screen's dialog template (142).

namespace harvo {

const DialogTemplate& CSettingView::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The custom path row must follow the standard path row: kGroupStart begins a radio
    // group there and the next radio button joins it, which makes the two exclude each other.
    static const DialogTemplate kTemplate{
        142,
        135,
        152,
        {
            {kTitleLabel, TitleLabel, "Settings", {0, 0, 137, 8}, kCentre},
            {kTabs, TabBar, "Tab1", {0, 114, 137, 13}},
            // The user page.
            {kLanguageCaption, StaticText, "Language", {3, 19, 47, 8}},
            {kLanguageList, ComboBox, "", {51, 16, 84, 51}},
            {kKeyboardCheck, CheckBox, "On-Screen Keyboard Active", {2, 34, 133, 10}},
            {kCuesCheck, CheckBox, "Audible Cues", {2, 48, 133, 10}},
            {kCueVolumeCaption, StaticText, "Cue Volume", {3, 64, 47, 8}},
            {kCueVolumeList, ComboBox, "", {51, 61, 84, 51}},
            // The system page.
            {kStandardPath,
             RadioButton,
             "Standard web service path",
             {1, 12, 134, 10},
             kGroupStart},
            {kCustomPath, RadioButton, "Custom path", {1, 27, 58, 10}},
            {kPathField, Edit, "", {61, 25, 74, 12}, kBorder},
            {kPlantCodeCaption, StaticText, "Plant Code", {2, 41, 58, 8}},
            {kPlantCode, Edit, "", {61, 39, 49, 12}, kBorder},
            {kPdaCodeCaption, StaticText, "PDA Code", {2, 55, 58, 8}},
            {kPdaCode, Edit, "", {61, 52, 49, 12}, kBorder},
            {kHostCaption, StaticText, "Host IP", {2, 68, 58, 8}},
            {kHost, Edit, "", {61, 66, 74, 12}, kBorder},
            {kPortCaption, StaticText, "Port Number", {2, 80, 58, 8}},
            {kPort, Edit, "", {61, 80, 49, 12}, kBorder | kNumber},
            {kDataStorageCaption, StaticText, "Data Storage", {2, 96, 58, 8}},
            {kStorageList, ComboBox, "", {61, 95, 74, 43}},
            // The bottom bar.
            {kOkButton, IconButton, "", {1, 128, 28, 23}},
            {kCancelButton, IconButton, "", {31, 128, 28, 23}},
            {kTestButton, IconButton, "", {63, 128, 28, 23}},
            {kStatusStrip, StatusLabel, "Static", {107, 141, 19, 8}, kBorder},
        }};
    return kTemplate;
}

} // namespace harvo
