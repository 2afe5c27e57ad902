#pragma once

#include <optional>
#include <type_traits>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "controls/colour_request.h"
#include "controls/styleable.h"

namespace harvo {

// A platform control with a text colour, a back colour and a font of its own.
// Colours take effect at once: setting one repaints the control. A control with
// neither colour set keeps the platform's palette untouched, so it looks
// exactly like its plain widget.
template <typename Base>
class CStyledCtrl : public Base, public IStyleable {
public:
    using Base::Base;

    void SetTextColour(const QColor& colour) override {
        m_textColour = colour;
        ApplyColours();
    }
    void SetBackColour(const QColor& colour) override {
        m_backColour = colour;
        ApplyColours();
    }
    void SetControlFont(const QFont& font, Redraw redraw) override {
        m_ownFont = font;
        Base::setFont(font);
        if (redraw == Redraw::Yes) {
            Base::update();
        }
    }
    std::optional<QColor> TextColour() const override { return m_textColour; }
    std::optional<QColor> BackColour() const override { return m_backColour; }
    std::optional<QFont> ControlFont() const override { return m_ownFont; }

    // The kind of colour request this control makes right now: an edit field
    // asks as Static while it is read-only or disabled.
    ColourRequestKind RequestKind() const {
        if constexpr (std::is_base_of_v<QLineEdit, Base> ||
                      std::is_base_of_v<QPlainTextEdit, Base>) {
            return (Base::isReadOnly() || !Base::isEnabled()) ? ColourRequestKind::Static
                                                              : ColourRequestKind::Edit;
        } else if constexpr (std::is_base_of_v<QComboBox, Base> ||
                             std::is_base_of_v<QTreeWidget, Base>) {
            return ColourRequestKind::ListBox;
        } else {
            return ColourRequestKind::Static;
        }
    }

protected:
    void changeEvent(QEvent* event) override {
        Base::changeEvent(event);
        if (event->type() == QEvent::EnabledChange && (m_textColour || m_backColour)) {
            ApplyColours();
        }
    }

private:
    void ApplyColours() {
        const auto resolved = ResolveColourRequest(
            m_textColour, m_backColour, RequestKind(),
            SystemColoursOf(QApplication::palette(static_cast<const QWidget*>(this))));
        if (!resolved) {
            Base::setPalette(QPalette());
            Base::setAutoFillBackground(false);
            Base::update();
            return;
        }
        // Children (a combo box's list, an edit's viewport) inherit these roles,
        // so they take the control's colours as the control itself does.
        QPalette palette = Base::palette();
        for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            palette.setColor(role, resolved->back);
        }
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(role, resolved->text);
        }
        Base::setPalette(palette);
        Base::setAutoFillBackground(true);
        Base::update();
    }

    std::optional<QColor> m_textColour;
    std::optional<QColor> m_backColour;
    std::optional<QFont> m_ownFont;
};

// The four kinds the screens use, plus the multi-line read-only message field
// of the question and instruction dialogs.
using CStyledStatic = CStyledCtrl<QLabel>;
using CStyledEdit = CStyledCtrl<QLineEdit>;
using CStyledMultiEdit = CStyledCtrl<QPlainTextEdit>;
using CStyledList = CStyledCtrl<QTreeWidget>;

} // namespace harvo
