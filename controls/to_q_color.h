#pragma once

#include <QColor>

#include "shell/document/colour.h"

namespace harvo {

// The document's colours are plain values so the core stays free of Qt; the
// screens turn them into Qt colours here.
inline QColor ToQColor(const Colour& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

} // namespace harvo
