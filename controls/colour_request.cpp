/*
 * Reads four platform colours out of a palette and fills in whichever of a control's two own
 * colours is missing, so a caller gets either a complete pair or nothing.
 */
#include "controls/colour_request.h"

#include <QPalette>

namespace harvo {

SystemColours SystemColoursOf(const QPalette& palette) {
    return SystemColours{palette.color(QPalette::Base), palette.color(QPalette::Text),
                         palette.color(QPalette::Button), palette.color(QPalette::ButtonText)};
}

std::optional<ResolvedColours> ResolveColourRequest(const std::optional<QColor>& text,
                                                    const std::optional<QColor>& back,
                                                    ColourRequestKind kind,
                                                    const SystemColours& system) {
    if (!text && !back) {
        return std::nullopt;
    }
    const bool fieldLike = kind == ColourRequestKind::Edit || kind == ColourRequestKind::ListBox;
    ResolvedColours resolved;
    // Static falls back to the button face here, so a read-only field with only a text colour set
    // gets that background, not the one it has while editable.
    resolved.back = back ? *back : (fieldLike ? system.window : system.buttonFace);
    resolved.text =
        text ? *text : (kind == ColourRequestKind::Button ? system.buttonText : system.windowText);
    return resolved;
}

} // namespace harvo
