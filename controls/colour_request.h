#pragma once

#include <optional>

#include <QColor>

class QPalette;

namespace harvo {

// The kinds of colour request a control of the colour-control family answers.
// An editable edit field is an Edit request; labels and read-only or disabled
// edit fields ask as Static.
enum class ColourRequestKind { Edit, ListBox, Button, Static, Dialog, ScrollBar, MessageBox };

// The platform colours that stand in for a colour a control left at default.
struct SystemColours {
    QColor window;
    QColor windowText;
    QColor buttonFace;
    QColor buttonText;
};

struct ResolvedColours {
    QColor text;
    QColor back;
};

SystemColours SystemColoursOf(const QPalette& palette);

// The colours a control with the given own colours draws with for a request of
// the given kind. No answer when both colours are default: the control then
// looks exactly as the platform draws it.
std::optional<ResolvedColours> ResolveColourRequest(const std::optional<QColor>& text,
                                                    const std::optional<QColor>& back,
                                                    ColourRequestKind kind,
                                                    const SystemColours& system);

} // namespace harvo
