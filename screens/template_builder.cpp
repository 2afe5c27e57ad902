/*
 * Turns the rows of a dialog template into Qt widgets. Build sets the base font on the parent and
 * calls CreateControl for each row; that picks the widget through CreateWidget and then applies
 * what all kinds share: id, name, place, enabled state and visibility. Every widget gets the
 * parent as its owner, and the returned map finds it by control id. FitLabelsToFonts is a separate
 * step for the caller, to be run once the labels have their final fonts.
 */
#include "screens/template_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include "controls/icon_button.h"
#include "controls/picture_ctrl.h"
#include "controls/style_presets.h"
#include "controls/styled_combo.h"
#include "controls/styled_ctrl.h"
#include "controls/title_label.h"

namespace harvo {

namespace {

// Centre wins when both flags are set, and left is what remains when neither is.
Qt::Alignment HorizontalAlignment(unsigned style) {
    if (style & ControlStyle::kCentre) {
        return Qt::AlignHCenter;
    }
    if (style & ControlStyle::kRight) {
        return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

QString TextOf(const ControlTemplate& control) {
    // The length is passed along, so the conversion does not depend on a terminating zero.
    return QString::fromUtf8(control.text.data(), static_cast<qsizetype>(control.text.size()));
}

QWidget* CreateLabel(const ControlTemplate& control, QWidget& parent) {
    auto* label = control.kind == ControlKind::TitleLabel ? new CTitleLabel(&parent)
                                                          : new CStyledStatic(&parent);
    // Texts come from the server and the operator; never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(TextOf(control));
    const bool vcentre =
        (control.style & ControlStyle::kVCentre) != 0 || control.kind == ControlKind::TitleLabel;
    label->setAlignment(HorizontalAlignment(control.style) |
                        (vcentre ? Qt::AlignVCenter : Qt::AlignTop));
    // Titles stay on one line whatever their flags say; other labels wrap unless kNoWordWrap is
    // set.
    label->setWordWrap((control.style & ControlStyle::kNoWordWrap) == 0 &&
                       control.kind != ControlKind::TitleLabel);
    if (control.kind == ControlKind::StatusLabel || (control.style & ControlStyle::kBorder)) {
        label->setFrameShape(QFrame::Box);
        label->setLineWidth(1);
    }
    label->setContentsMargins(1, 0, 1, 0);
    return label;
}

QWidget* CreateEdit(const ControlTemplate& control, QWidget& parent) {
    auto* edit = new CStyledEdit(&parent);
    edit->setText(TextOf(control));
    edit->setFrame((control.style & ControlStyle::kBorder) != 0);
    edit->setAlignment(HorizontalAlignment(control.style) | Qt::AlignVCenter);
    edit->setReadOnly((control.style & ControlStyle::kReadOnly) != 0);
    if (control.kind == ControlKind::PasswordEdit) {
        edit->setEchoMode(QLineEdit::Password);
    }
    // Only a hint for an on-screen keyboard: letters from a hardware keyboard still get in, so the
    // value must be checked where it is read.
    if (control.style & ControlStyle::kNumber) {
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    return edit;
}

QWidget* CreateMultiLineEdit(const ControlTemplate& control, QWidget& parent) {
    auto* edit = new CStyledMultiEdit(&parent);
    edit->setPlainText(TextOf(control));
    edit->setReadOnly((control.style & ControlStyle::kReadOnly) != 0);
    edit->setFrameShape((control.style & ControlStyle::kBorder) ? QFrame::Box : QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(
        (control.style & ControlStyle::kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(
        (control.style & ControlStyle::kHScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Wrapping and sideways scrolling exclude each other: with kHScroll long lines run on and can
    // be scrolled to, without it they break at the widget's edge.
    edit->setLineWrapMode((control.style & ControlStyle::kHScroll) ? QPlainTextEdit::NoWrap
                                                                   : QPlainTextEdit::WidgetWidth);
    if (control.style & ControlStyle::kCentre) {
        // A plain text edit has no alignment of its own, so centring goes through the document's
        // default text option. It is copied, changed and set back to keep the other options.
        QTextOption option = edit->document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        edit->document()->setDefaultTextOption(option);
    }
    return edit;
}

QWidget* CreateReportList(QWidget& parent) {
    auto* list = new CStyledList(&parent);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row and use that height for all, which is quick for long lists but
    // requires rows of equal height.
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(true);
    return list;
}

// Icon buttons, combo boxes, report lists, edits and tab bars differ in what they take from the
// row: the template text of an icon button, combo box, report list or tab bar is ignored here, so
// "Tab1" in a template never appears through this code.
QWidget* CreateWidget(const ControlTemplate& control, QWidget& parent) {
    switch (control.kind) {
    case ControlKind::StaticText:
    case ControlKind::Label:
    case ControlKind::TitleLabel:
    case ControlKind::StatusLabel:
        return CreateLabel(control, parent);
    case ControlKind::Picture:
        return new CPictureCtrl(TextOf(control), &parent);
    case ControlKind::Edit:
    case ControlKind::PasswordEdit:
        return CreateEdit(control, parent);
    case ControlKind::MultiLineEdit:
        return CreateMultiLineEdit(control, parent);
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(TextOf(control), &parent);
        button->setDefault(control.kind == ControlKind::DefaultPushButton);
        return button;
    }
    case ControlKind::IconButton:
        return new CIconButton(&parent);
    case ControlKind::CheckBox:
        return new QCheckBox(TextOf(control), &parent);
    case ControlKind::RadioButton:
        return new QRadioButton(TextOf(control), &parent);
    case ControlKind::ComboBox:
        return new CStyledCombo(&parent);
    case ControlKind::ReportList:
        return CreateReportList(parent);
    case ControlKind::TabBar: {
        auto* tabs = new QTabBar(&parent);
        tabs->setDrawBase(true);
        return tabs;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(TextOf(control), &parent);
    }
    return nullptr;
}

} // namespace

QFont TemplateBuilder::TemplateFont() {
    return MakeArialFont(14, FontWeight::Normal, FontQuality::Default);
}

// Grows single-line labels whose template height is too small for their font, which would
// otherwise clip the letters. Only direct children of the parent are looked at.
void TemplateBuilder::FitLabelsToFonts(QWidget& parent) {
    for (QLabel* label : parent.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QFontMetrics metrics = label->fontMetrics();
        // The frame counts twice, for the top and the bottom edge.
        const int needed = metrics.ascent() + metrics.descent() + label->frameWidth() * 2;
        const int missing = needed - label->height();
        // A label at least two lines high is meant for wrapped text and keeps its place.
        if (missing <= 0 || label->height() >= 2 * metrics.height()) {
            continue;
        }
        QRect place = label->geometry();
        if (label->alignment() & Qt::AlignVCenter) {
            // Centred text keeps its middle: with 17 pixels needed and 14 present, 3 are missing,
            // so the top moves up 1 and the bottom down 2. The subtraction gives the odd pixel to
            // the bottom, so none is lost.
            place.adjust(0, -missing / 2, 0, missing - missing / 2);
        } else {
            // Text at the top keeps its top edge, and the label grows downwards only.
            place.setHeight(needed);
        }
        label->setGeometry(place);
    }
}

// Reads back the property that CreateControl sets. A null widget and one not built from a template
// both give -1, the same value as a template row without an id of its own.
int TemplateBuilder::ControlId(const QWidget* widget) {
    if (widget == nullptr) {
        return -1;
    }
    const QVariant id = widget->property("controlId");
    return id.isValid() ? id.toInt() : -1;
}

QWidget* TemplateBuilder::CreateControl(const ControlTemplate& control, QWidget& parent) {
    QWidget* widget = CreateWidget(control, parent);
    widget->setProperty("controlId", control.id);
    widget->setObjectName(QStringLiteral("ctl%1").arg(control.id));
    widget->setGeometry(DialogRectToPixels(control.rect));
    if (control.style & ControlStyle::kDisabled) {
        widget->setEnabled(false);
    }
    // Visibility is set explicitly in both cases, because Qt does not show a child by itself when
    // it is added to a parent already on screen.
    widget->setVisible((control.style & ControlStyle::kHidden) == 0);
    return widget;
}

// Row order matters in two ways: radio buttons are grouped by it, and of two rows with the same id
// the later one takes the map entry, while the earlier widget remains on the screen.
ControlMap TemplateBuilder::Build(const DialogTemplate& dialogTemplate, QWidget& parent) {
    parent.setFont(TemplateFont());
    ControlMap controls;
    QButtonGroup* radioGroup = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = CreateControl(control, parent);
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            // Radio buttons belong to the group begun by the last group start.
            if (radioGroup == nullptr || (control.style & ControlStyle::kGroupStart)) {
                // A button group is exclusive by default, so checking one button clears the others
                // in it. The flag is looked at on radio buttons only; a kGroupStart on another
                // control does not end a group.
                radioGroup = new QButtonGroup(&parent);
            }
            radioGroup->addButton(radio);
        }
        // Rows with id -1 are shown but cannot be looked up, and leaving them out keeps them from
        // overwriting each other in the map.
        if (control.id != -1) {
            controls[control.id] = widget;
        }
    }
    return controls;
}

} // namespace harvo
