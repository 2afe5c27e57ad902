#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include <QRect>

#include "controls/style_presets.h"

namespace harvo {

// What a template control becomes. Labels of every sort are colour statics, so
// a screen can style any of them; the kinds only choose the widget and its
// defaults.
enum class ControlKind {
    StaticText,    // plain label
    Label,         // label the screen styles
    TitleLabel,    // screen or dialog title, styled by ApplyTitleStyle
    StatusLabel,   // the bordered status strip behind the bottom bar
    Picture,       // template text is the resource path of an SVG picture
    Edit,          // single-line edit field
    PasswordEdit,  // single-line edit field, characters masked
    MultiLineEdit, // multi-line text field
    PushButton,
    DefaultPushButton,
    IconButton,
    CheckBox,
    RadioButton,
    ComboBox,   // drop-down list
    ReportList, // list in report mode: full rows, single selection
    TabBar,     // tab control; the screen shows and hides the pages' controls
    GroupBox,
};

// Style bits of a template control; combine with |.
namespace ControlStyle {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kCentre = 1u << 0;     // centred text
inline constexpr unsigned kRight = 1u << 1;      // right-aligned text
inline constexpr unsigned kVCentre = 1u << 2;    // vertically centred text
inline constexpr unsigned kBorder = 1u << 3;     // a thin frame around the control
inline constexpr unsigned kNoWordWrap = 1u << 4; // a label on one line
inline constexpr unsigned kReadOnly = 1u << 5;   // edit fields
inline constexpr unsigned kVScroll = 1u << 6;    // vertical scroll bar as needed
inline constexpr unsigned kHScroll = 1u << 7;    // horizontal scroll bar as needed
inline constexpr unsigned kGroupStart = 1u << 8; // first radio button of a group
inline constexpr unsigned kNumber = 1u << 9;     // edit fields taking digits only
inline constexpr unsigned kHidden = 1u << 10;    // created hidden
inline constexpr unsigned kDisabled = 1u << 11;  // created disabled
} // namespace ControlStyle

// A rectangle in dialog units: x, y, width, height.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The font a screen gives one of its controls: Arial with a character cell
// height in pixels, black on white. Height 0 keeps the template font.
struct LabelFont {
    int height = 0;
    FontWeight weight = FontWeight::Normal;
};

namespace TemplateFonts {
inline constexpr LabelFont kTemplate{};
inline constexpr LabelFont kNormal14{14, FontWeight::Normal};
inline constexpr LabelFont kBold14{14, FontWeight::Bold};
inline constexpr LabelFont kBold16{16, FontWeight::Bold};
inline constexpr LabelFont kNormal18{18, FontWeight::Normal};
inline constexpr LabelFont kBold18{18, FontWeight::Bold};
} // namespace TemplateFonts

// One control of a dialog template. Id -1 marks a control that no code looks up.
struct ControlTemplate {
    int id = -1;
    ControlKind kind = ControlKind::StaticText;
    std::string_view text;
    DialogRect rect;
    unsigned style = ControlStyle::kNone;
    LabelFont font = TemplateFonts::kTemplate;
};

// Runs of template rows joined into one list, in their order: a screen's own
// rows around a part that several screens share.
inline std::vector<ControlTemplate>
JoinControls(std::initializer_list<std::vector<ControlTemplate>> runs) {
    std::vector<ControlTemplate> controls;
    for (const std::vector<ControlTemplate>& run : runs) {
        controls.insert(controls.end(), run.begin(), run.end());
    }
    return controls;
}

// A screen or dialog written as data; one builder turns it into widgets.
struct DialogTemplate {
    int id = 0;
    int width = 0;  // dialog units
    int height = 0; // dialog units
    std::vector<ControlTemplate> controls;
};

// The property a multi-line text field carries when it scrolls on purpose:
// its text may be longer than the field (instructions; a question too long
// for the whole screen). Any other text field shows its text whole.
inline constexpr char kScrollsWhenLong[] = "scrollsWhenLong";

// Dialog units are 7/4 pixel on the handheld's 240 by 320 screen, in both
// directions.
constexpr int DialogUnitsToPixels(int units) {
    return units * 7 / 4;
}

inline QRect DialogRectToPixels(const DialogRect& rect) {
    return QRect(DialogUnitsToPixels(rect.x), DialogUnitsToPixels(rect.y),
                 DialogUnitsToPixels(rect.width), DialogUnitsToPixels(rect.height));
}

} // namespace harvo
