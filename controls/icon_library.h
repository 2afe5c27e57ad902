#pragma once

#include <QPixmap>
#include <QString>

namespace harvo {

enum class IconVariant { Normal, Pressed, Disabled };

// The program's icon resources by their resource numbers. Each icon set has one
// picture of our own (an SVG file); its pressed icon is that picture on a white
// square with a black rounded frame and its disabled icon the picture in grey.
class IconLibrary final {
public:
    // Every icon is asked for at this size; a bottom-bar button shows the
    // top-left 38 by 38 pixels of it.
    static constexpr int kIconSize = 42;

    // The icon of a resource number at kIconSize logical pixels for the given
    // device pixel ratio; a null pixmap for a number that names no icon.
    static QPixmap Icon(int resourceId, qreal devicePixelRatio = 1.0);

    // The SVG resource path and variant of a resource number; false when the
    // number names no icon.
    static bool Lookup(int resourceId, QString* svgPath, IconVariant* variant);

    // Renders an SVG file of the resources at the given logical size.
    static QPixmap RenderSvg(const QString& path, QSize size, qreal devicePixelRatio = 1.0);
};

} // namespace harvo
