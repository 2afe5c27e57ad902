#pragma once

#include <optional>

#include <QColor>
#include <QFont>

namespace harvo {

enum class Redraw { No, Yes };

// What every control of the colour-control family offers, whatever widget it
// is built on: its own text colour, back colour and font. The style presets and
// the screens work through this so they need not know the widget kind.
class IStyleable {
public:
    virtual ~IStyleable() = default;

    virtual void SetTextColour(const QColor& colour) = 0;
    virtual void SetBackColour(const QColor& colour) = 0;
    virtual void SetControlFont(const QFont& font, Redraw redraw) = 0;

    // Unset (default) colours mean the platform's colour for the kind of control.
    virtual std::optional<QColor> TextColour() const = 0;
    virtual std::optional<QColor> BackColour() const = 0;
    virtual std::optional<QFont> ControlFont() const = 0;
};

} // namespace harvo
