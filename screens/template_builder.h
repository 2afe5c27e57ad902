#pragma once

#include <map>

#include <QFont>

#include "screens/dialog_template.h"

class QWidget;

namespace harvo {

// Controls of a built template by their ids (controls with id -1 are built but
// not listed).
using ControlMap = std::map<int, QWidget*>;

// Turns a dialog template into widgets on a parent, in template order, so the
// tab order and the stacking follow the template as on the handheld.
class TemplateBuilder final {
public:
    static ControlMap Build(const DialogTemplate& dialogTemplate, QWidget& parent);

    // One control, placed at its rectangle in pixels. Every control carries its
    // id as the property "controlId" and the object name "ctl<id>".
    static QWidget* CreateControl(const ControlTemplate& control, QWidget& parent);

    // The templates' font, "System" 8: a cell of 14 pixels, the height of an
    // 8-unit label.
    static QFont TemplateFont();

    // Makes every one-line label of the parent at least as high as its font's
    // ascent and descent, so no descender is cut; a centred label grows on
    // both sides, any other one downwards.
    static void FitLabelsToFonts(QWidget& parent);

    // The id a built control carries, or -1.
    static int ControlId(const QWidget* widget);
};

} // namespace harvo
