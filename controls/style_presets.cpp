/*
 * Turns a cell height into a Qt font and dresses controls in fixed colour and font combinations
 * through IStyleable, setting both colours first and the font last, with the redraw asked for
 * there.
 */
#include "controls/style_presets.h"

#include <algorithm>
#include <cmath>

#include "controls/styleable.h"

namespace harvo {

namespace {

// Arial's cell (ascent plus descent) is 2288 of its 2048 em units; Qt sizes a
// font by its em, the screens by its cell.
constexpr double kArialEmPerCell = 2048.0 / 2288.0;

} // namespace

QFont MakeArialFont(int cellHeight, FontWeight weight, FontQuality quality) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    // The two qualities differ only in this antialiasing preference; family and size stay the
    // same.
    font.setStyleHint(QFont::SansSerif, quality == FontQuality::ClearType ? QFont::PreferAntialias
                                                                          : QFont::PreferDefault);
    // A cell of 16 gives 14.32 and so 14 pixels. The lower bound of 1 is needed because Qt rejects
    // a pixel size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(cellHeight * kArialEmPerCell))));
    font.setWeight(weight == FontWeight::Bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

void ApplyTitleStyle(IStyleable& control) {
    control.SetBackColour(kTitleGrey);
    control.SetTextColour(Qt::white);
    control.SetControlFont(MakeArialFont(16, FontWeight::Bold, FontQuality::Default), Redraw::Yes);
}

void ApplyPlainStyle(IStyleable& control, int height, FontWeight weight) {
    control.SetBackColour(Qt::white);
    control.SetTextColour(Qt::black);
    control.SetControlFont(MakeArialFont(height, weight, FontQuality::Default), Redraw::Yes);
}

void ApplyColourStyle(IStyleable& control, int height, const QColor& back, const QColor& text,
                      FontWeight weight) {
    control.SetBackColour(back);
    control.SetTextColour(text);
    control.SetControlFont(MakeArialFont(height, weight, FontQuality::ClearType), Redraw::Yes);
}

} // namespace harvo
