/*
 * Turns a resource number into a ready pixmap. A table gives the SVG path and the variant, the SVG
 * is rendered at the requested pixel ratio, and the pressed and disabled looks are derived from
 * that rendering. Finished icons stay in one cache for the life of the program, so a later request
 * for the same number and ratio skips all of this.
 */
#include "controls/icon_library.h"

#include <array>

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace harvo {

namespace {

struct IconSet {
    int normal;
    int pressed;
    int disabled;
    const char* svg;
};

// Resource numbers of the nine icon sets as the screens name them.
constexpr std::array kIconSets{
    IconSet{200, 201, 202, ":/icons/back.svg"},     IconSet{194, 195, 196, ":/icons/start.svg"},
    IconSet{210, 211, 212, ":/icons/ok.svg"},       IconSet{246, 207, 208, ":/icons/cancel.svg"},
    IconSet{191, 192, 193, ":/icons/settings.svg"}, IconSet{233, 232, 230, ":/icons/test.svg"},
    IconSet{312, 280, 279, ":/icons/info.svg"},     IconSet{329, 331, 330, ":/icons/count.svg"},
    IconSet{332, 334, 333, ":/icons/move.svg"},
};

// Works on an ARGB32 copy so that a scan line can be read as QRgb values with plain, not
// premultiplied, alpha. Alpha is kept, so transparent parts stay transparent.
QImage Greyed(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Lifted towards light grey so a disabled button reads as faded.
            const int grey = (qGray(pixel) + 2 * 168) / 3;
            // Black (0) becomes 112 and white (255) becomes 197, so all greys land between these
            // two.
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel));
        }
    }
    return image;
}

QPixmap Pressed(const QPixmap& picture) {
    QPixmap result(picture.size());
    // picture.size() counts device pixels; with the ratio set before painting, the frame and
    // picture below are placed in logical units.
    result.setDevicePixelRatio(picture.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame fits the 38 by 38 part of the icon that a button shows.
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    // The 1.5 wide pen is centred on the outline, so the frame covers 0.25 to 36.75.
    painter.drawRoundedRect(QRectF(1.0, 1.0, 35.0, 35.0), 5.0, 5.0);
    // Drawn last, as the white fill would otherwise cover it.
    painter.drawPixmap(0, 0, picture);
    return result;
}

} // namespace

// Numbers follow no fixed step within a set (246, 207, 208), so each one is compared. The outputs
// are written only on a match and keep the caller's values on false.
bool IconLibrary::Lookup(int resourceId, QString* svgPath, IconVariant* variant) {
    for (const IconSet& set : kIconSets) {
        IconVariant found = IconVariant::Normal;
        if (resourceId == set.normal) {
            found = IconVariant::Normal;
        } else if (resourceId == set.pressed) {
            found = IconVariant::Pressed;
        } else if (resourceId == set.disabled) {
            found = IconVariant::Disabled;
        } else {
            continue;
        }
        *svgPath = QString::fromLatin1(set.svg);
        *variant = found;
        return true;
    }
    return false;
}

QPixmap IconLibrary::RenderSvg(const QString& path, QSize size, qreal devicePixelRatio) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    // At ratio 2 an icon of 42 gets 84 device pixels a side, while the painter still works in 42
    // units.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QPixmap IconLibrary::Icon(int resourceId, qreal devicePixelRatio) {
    static QHash<QPair<int, qreal>, QPixmap> cache;
    const auto key = qMakePair(resourceId, devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    QString path;
    IconVariant variant = IconVariant::Normal;
    if (!Lookup(resourceId, &path, &variant)) {
        return {};
    }
    const QPixmap picture = RenderSvg(path, QSize(kIconSize, kIconSize), devicePixelRatio);
    QPixmap icon = picture;
    if (variant == IconVariant::Pressed) {
        icon = Pressed(picture);
    } else if (variant == IconVariant::Disabled) {
        icon = QPixmap::fromImage(Greyed(picture.toImage()));
        icon.setDevicePixelRatio(devicePixelRatio);
    }
    cache.insert(key, icon);
    return icon;
}

} // namespace harvo
