#pragma once

#include <QColor>
#include <QFont>

namespace harvo {

class IStyleable;

enum class FontWeight { Normal, Bold };
enum class FontQuality { Default, ClearType };

// The grey of every screen's and dialog's title strip.
inline const QColor kTitleGrey{132, 132, 132};

// A font as the screens describe it: Arial (Liberation Sans, its metric twin,
// where Arial is missing) with a height given as the character cell height in
// pixels.
QFont MakeArialFont(int cellHeight, FontWeight weight, FontQuality quality);

// The title of every screen and dialog: white bold Arial 16 on grey.
void ApplyTitleStyle(IStyleable& control);

// Black on white Arial of the given height.
void ApplyPlainStyle(IStyleable& control, int height, FontWeight weight);

void ApplyColourStyle(IStyleable& control, int height, const QColor& back, const QColor& text,
                      FontWeight weight);

} // namespace harvo
