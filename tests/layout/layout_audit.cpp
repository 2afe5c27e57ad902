/*
 * Measures visible widgets against the device screen, their parents, their siblings and the room
 * their own texts need, and collects a line of text for each problem. CheckWindow is the entry for
 * one window and CheckAll for every visible one; ordinary windows go on to CheckTree, which walks
 * down the children and applies the place, text and overlap checks. Findings pile up in m_findings
 * over all calls until Report joins them. The measures come from current geometry, so a window
 * must be shown and laid out before it is checked. Positions are compared in global coordinates,
 * which m_screen must use too.
 */
#include "layout/layout_audit.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

#include "controls/title_label.h"
#include "screens/dialog_template.h"

namespace harvo::test {

namespace {

// Global coordinates let widgets of different parents be compared with each other and with the
// screen.
QRect GlobalRect(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// The part of the screen where the widget can show: its parents' rectangles,
// each clipping what lies inside it.
QRect ParentsClip(const QWidget& widget) {
    // Starts larger than any screen, so the first intersection yields the parent's own rectangle
    // and a widget without a parent is not clipped at all.
    QRect clip = QRect(-100000, -100000, 200000, 200000);
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
        clip &= GlobalRect(*parent);
        // A window is not clipped by its own parent widget: a dialog may reach beyond the window
        // that owns it, so the walk ends here.
        if (parent->isWindow()) {
            break;
        }
    }
    return clip;
}

// Shortens a text for a finding, which must stay on one line. Up to 40 characters are kept whole;
// 41 become the first 37 and three dots, which is 40 again.
std::string Text(const QString& text) {
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (oneLine.size() > 40) {
        oneLine = oneLine.left(37) + QStringLiteral("...");
    }
    return oneLine.toStdString();
}

// Begins with a space so that it can be appended directly: Size(120, 96) gives " (needs 120 px,
// has 96)".
std::string Size(int needed, int has) {
    return " (needs " + std::to_string(needed) + " px, has " + std::to_string(has) + ")";
}

// Position first, then size: a rectangle at 10,20 that is 200 wide and 30 high reads "10,20
// 200x30".
std::string Describe(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

// The inside of the widget's ancestors that run their own layout of children
// (a combo box's list, a list's viewport and scroll bars) is the widget's
// business; the audit looks at the widget as a whole.
bool HasOwnInternals(const QWidget& widget) {
    // Trees and plain text edits are scroll areas too, so the first cast covers them. A widget
    // listed here is still checked itself; only the walk into its children stops.
    return qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QTabBar*>(&widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(&widget) != nullptr;
}

// A control the operator reads or uses. An empty label is a coloured ground
// (the bottom bar's strip), not a control.
bool IsControl(const QWidget& widget) {
    // Labels are settled first, so an empty label is no control even if it carries the controlId
    // property. A picture counts as content.
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return !label->text().isEmpty() || !label->pixmap().isNull();
    }
    // A group box surrounds its controls. Counting it as one would report an overlap with siblings
    // placed inside its frame; its children are still walked.
    if (qobject_cast<const QGroupBox*>(&widget) != nullptr) {
        return false;
    }
    return qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QTabBar*>(&widget) != nullptr ||
           widget.property("controlId").isValid();
}

// The height of one line's letters without the leading between lines, as a single line can do
// without it.
int InkHeight(const QFontMetrics& metrics) {
    return metrics.ascent() + metrics.descent();
}

// Where a control draws, in its parent's coordinates: a label only where its
// text stands, any other control all over.
QRect DrawnRect(const QWidget& widget) {
    // Using a label's full rectangle would report overlaps where only its empty ground meets a
    // neighbour. A label showing a picture instead of text counts with its whole area.
    const auto* label = qobject_cast<const QLabel*>(&widget);
    if (label == nullptr || label->text().isEmpty()) {
        return widget.geometry();
    }
    const QRect room = label->contentsRect();
    // The width limits the text only when the label wraps. The height of 100000 is no limit, so
    // the result is the height the text really needs.
    const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
    const QFontMetrics metrics = label->fontMetrics();
    QSize needed =
        metrics.boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text()).size();
    needed.setHeight(std::max(needed.height(), InkHeight(metrics)));
    // Places the text's size in the label as the alignment asks. In a room 200 wide and 40 high, a
    // left-aligned, vertically centred text of 80 by 16 covers x 0 to 79 from y 12, and the rest
    // counts as free.
    const QRect text =
        QStyle::alignedRect(label->layoutDirection(), label->alignment(), needed, room);
    // Text that runs out of the label is clipped to it, then moved by the label's position, so the
    // result can be compared with the geometry() of its siblings.
    return text.intersected(label->rect()).translated(label->pos());
}

} // namespace

// All checks record their findings here. A widget without an object name is listed by its class
// name, so that the line still says what it is about.
void LayoutAudit::Note(const std::string& where, const QWidget& widget, const std::string& what) {
    std::string name = widget.objectName().toStdString();
    if (name.empty()) {
        name = widget.metaObject()->className();
    }
    m_findings.push_back(where + ": " + name + " " + what);
}

std::string LayoutAudit::Report() const {
    std::string report;
    for (const std::string& finding : m_findings) {
        report += finding + "\n";
    }
    return report;
}

// Takes in dialogs, menus and open drop-down lists along with the main window, since all of them
// are top-level widgets.
void LayoutAudit::CheckAll(const std::string& where) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        CheckWindow(*top, where, Overlaps::Checked);
    }
}

// The window's place is checked for every kind of window; then a menu and a drop-down list get
// checks of their own, and anything else is walked as a tree.
void LayoutAudit::CheckWindow(QWidget& window, const std::string& where, Overlaps overlaps) {
    const QRect place = GlobalRect(window);
    if (!m_screen.contains(place)) {
        // Reported relative to the device screen's corner: with the screen at 100,50, a window at
        // 110,50 is listed as 10,0.
        Note(where, window,
             "leaves the screen: " + Describe(place.translated(-m_screen.topLeft())));
    }
    if (auto* menu = qobject_cast<QMenu*>(&window)) {
        // A menu sizes itself to its items; its place and its letters are what
        // can go wrong.
        for (const QAction* action : menu->actions()) {
            CheckGlyphs(*menu, menu->font(), action->text(), where);
        }
        return;
    }
    // Both conditions are needed: an ordinary dialog may contain a list as well, and it must go
    // through the full walk below.
    if (auto* popupList = window.findChild<QAbstractItemView*>();
        popupList != nullptr && window.windowType() == Qt::Popup) {
        // A drop-down list: every item shows whole.
        const int needed = popupList->sizeHintForColumn(0);
        // The viewport is compared rather than the list, because a scroll bar and the frame take
        // their share of the width.
        if (needed > popupList->viewport()->width()) {
            Note(where, window, "cuts its items" + Size(needed, popupList->viewport()->width()));
        }
        return;
    }
    CheckTree(window, where, overlaps);
}

// Calls itself for each container, so siblings are compared once per parent. The widget passed in
// is not checked itself, only what lies below it.
void LayoutAudit::CheckTree(QWidget& widget, const std::string& where, Overlaps overlaps) {
    if (overlaps == Overlaps::Checked) {
        CheckSiblings(widget, where);
    }
    for (QObject* child : widget.children()) {
        auto* control = qobject_cast<QWidget*>(child);
        // A child that is a window of its own is not laid out inside this one; CheckAll meets it
        // as a top-level widget. Hidden children, such as the pages behind the current one, take
        // no room.
        if (control == nullptr || control->isWindow() || !control->isVisible()) {
            continue;
        }
        if (IsControl(*control)) {
            CheckPlace(*control, where);
            CheckText(*control, where);
        }
        // Decided apart from IsControl, so plain containers that get no check of their own are
        // still walked.
        if (!HasOwnInternals(*control)) {
            CheckTree(*control, where, overlaps);
        }
    }
}

void LayoutAudit::CheckPlace(QWidget& widget, const std::string& where) {
    const QRect place = GlobalRect(widget);
    if (!m_screen.contains(place)) {
        Note(where, widget,
             "leaves the screen: " + Describe(place.translated(-m_screen.topLeft())));
        // A control outside the screen is often outside its parents too; returning here keeps that
        // to one finding.
        return;
    }
    // The whole rectangle must lie within every ancestor up to the window, so losing a single
    // pixel row is already reported.
    if (!ParentsClip(widget).contains(place)) {
        Note(where, widget,
             "is cut off by its parent: " + Describe(place.translated(-m_screen.topLeft())));
    }
}

// Checks that a control which must stay usable is visible, in place and free of the given widgets.
// Unlike CheckSiblings it compares full rectangles and works across different parents. Entries in
// covers may be null or hidden and are then passed over.
void LayoutAudit::CheckUncovered(QWidget& control, const std::vector<QWidget*>& covers,
                                 const std::string& where) {
    if (!control.isVisible()) {
        Note(where, control, "is hidden");
        return;
    }
    CheckPlace(control, where);
    const QRect place = GlobalRect(control);
    for (const QWidget* cover : covers) {
        if (cover != nullptr && cover->isVisible() && GlobalRect(*cover).intersects(place)) {
            Note(where, control, "is covered by " + cover->objectName().toStdString());
        }
    }
}

void LayoutAudit::CheckGlyphs(const QWidget& widget, const QFont& font, const QString& text,
                              const std::string& where) {
    // Without its own glyph a letter is drawn from another font, or as a box:
    // a font without the Polish letters would show "?" or a fallback's shape.
    const QFontMetrics metrics(font);
    // Going by whole code points keeps a character outside the 16-bit range from being tested as
    // two halves.
    for (const char32_t character : text.toUcs4()) {
        // ASCII is taken as present and spaces draw nothing, so neither is looked up.
        if (character > 0x7F && !QChar::isSpace(character) && !metrics.inFontUcs4(character)) {
            Note(where, widget,
                 "has no glyph for U+" +
                     QString::number(static_cast<uint>(character), 16).toUpper().toStdString() +
                     " in \"" + Text(text) + "\" (" + font.family().toStdString() + ")");
            // One missing letter is enough for a text; a font without an alphabet would otherwise
            // fill the report. The letter U+0142 is listed as "U+142", without leading zeros.
            return;
        }
    }
}

// Works in two passes. The first tests the letters of every text the widget holds; the second
// measures whether the text fits, with one branch for each kind of widget that returns when done.
// A new kind of control needs a branch in both.
void LayoutAudit::CheckText(QWidget& widget, const std::string& where) {
    const QFontMetrics metrics = widget.fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        CheckGlyphs(widget, widget.font(), label->text(), where);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        CheckGlyphs(widget, widget.font(), button->text(), where);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        // The displayed text is what gets drawn, so a password field is tested with its mask
        // characters and not with its content.
        CheckGlyphs(widget, widget.font(), edit->displayText(), where);
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        // Every item is tested for its letters, though only the current one is measured for width
        // below; the drop-down list is measured in CheckWindow when it is open.
        for (int i = 0; i < combo->count(); ++i) {
            CheckGlyphs(widget, widget.font(), combo->itemText(i), where);
        }
    } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            CheckGlyphs(widget, widget.font(), tabs->tabText(i), where);
        }
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(&widget)) {
        CheckGlyphs(widget, widget.font(), text->toPlainText(), where);
    } else if (auto* tree = qobject_cast<QTreeView*>(&widget)) {
        // The headings are tested with the header's font, which may differ from the tree's.
        for (int column = 0; column < tree->header()->count(); ++column) {
            CheckGlyphs(
                widget, tree->header()->font(),
                tree->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                where);
        }
    }
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (label->text().isEmpty()) {
            return;
        }
        // contentsRect leaves out the frame but not the label's margin, which has to come off on
        // both sides: 100 pixels with a margin of 4 leave 92.
        const QRect room = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
        // A title too wide for its strip ends in an ellipsis, which tells the
        // operator that more follows; any other label must show its text.
        const bool elides = label->property(kElidesText).toBool() && !label->wordWrap();
        // A wrapping label can fail here as well, through a single word wider than the room. The
        // height is looked at only if the width passes, so a label gives one finding at most.
        if (needed.width() > room.width() && !elides) {
            Note(where, widget,
                 "cuts \"" + Text(label->text()) + "\"" + Size(needed.width(), room.width()));
        } else if (std::max(needed.height(), InkHeight(metrics)) > room.height()) {
            Note(where, widget,
                 "cuts the lines of \"" + Text(label->text()) + "\"" +
                     Size(std::max(needed.height(), InkHeight(metrics)), room.height()));
        }
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        // Describes the edit to its style as the widget would when painting, so that the style
        // returns the real text area. The line width matters because a frame narrows that area,
        // and an edit without a frame has none.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth =
            edit->hasFrame()
                ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                : 0;
        const QRect room = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
        // QLineEdit keeps two pixels free on either side of its text.
        const int width = room.width() - 4;
        // A room 100 pixels wide leaves 96 for the text: a text of exactly 96 passes and one of 97
        // is reported.
        const int needed = metrics.horizontalAdvance(edit->displayText());
        if (needed > width) {
            Note(where, widget, "cuts \"" + Text(edit->displayText()) + "\"" + Size(needed, width));
        } else if (InkHeight(metrics) > room.height()) {
            Note(where, widget, "cuts its text's height" + Size(InkHeight(metrics), room.height()));
        }
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.rect = combo->rect();
        option.editable = combo->isEditable();
        // The style's edit field is the part beside the arrow button; measuring against the whole
        // box would miss text that runs under the arrow.
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, combo);
        const int needed = metrics.horizontalAdvance(combo->currentText());
        if (needed > room.width()) {
            Note(where, widget,
                 "cuts \"" + Text(combo->currentText()) + "\"" + Size(needed, room.width()));
        } else if (InkHeight(metrics) > room.height()) {
            Note(where, widget, "cuts its text's height" + Size(InkHeight(metrics), room.height()));
        }
        return;
    }
    if (auto* tree = qobject_cast<QTreeView*>(&widget)) {
        QHeaderView* header = tree->header();
        const QFontMetrics headerMetrics = header->fontMetrics();
        // The margin is needed on both sides of a heading: a title 50 pixels wide with a margin of
        // 4 needs 58.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // Sums the widths of the visible columns for the comparison with the viewport after the
        // loop.
        int shown = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column)) {
                continue;
            }
            const int width = header->sectionSize(column);
            shown += width;
            const QString title =
                tree->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            const int titleNeeds = headerMetrics.horizontalAdvance(title) + 2 * margin;
            // With the header hidden its titles are not drawn, so a narrow column is no fault of
            // the heading.
            if (header->isVisible() && titleNeeds > width) {
                Note(where, widget,
                     "cuts the heading \"" + Text(title) + "\"" + Size(titleNeeds, width));
            }
            // Finds the widest cell of the column. rowCount and index are called without a parent,
            // so these are the top-level rows.
            int cellNeeds = 0;
            for (int row = 0; row < tree->model()->rowCount(); ++row) {
                const QModelIndex index = tree->model()->index(row, column);
                QStyleOptionViewItem option;
                option.initFrom(tree->viewport());
                option.font = tree->font();
                option.fontMetrics = tree->fontMetrics();
                // The delegate's size hint takes in the padding and icon of a cell, which the bare
                // width of the text would leave out.
                cellNeeds = std::max(
                    cellNeeds, tree->itemDelegateForIndex(index)->sizeHint(option, index).width());
            }
            if (tree->model()->rowCount() > 0 && cellNeeds > width) {
                Note(where, widget, "cuts column \"" + Text(title) + "\"" + Size(cellNeeds, width));
            }
        }
        // Each column may be wide enough and the last still lie out of view: 120 and 130 make 250,
        // too much for a viewport of 236.
        if (shown > tree->viewport()->width()) {
            Note(where, widget,
                 "has columns past its edge" + Size(shown, tree->viewport()->width()));
        }
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(&widget)) {
        // A text meant to be read whole must not need its scroll bar: the
        // operator would read its first lines and answer.
        if (text->verticalScrollBar()->maximum() > 0 &&
            !text->property(kScrollsWhenLong).toBool()) {
            Note(where, widget,
                 "cuts \"" + Text(text->toPlainText()) + "\"" +
                     (text->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                          ? " without a scroll bar"
                          : " and needs a scroll bar to show it whole"));
        }
        return;
    }
    if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
        // The style reserves this space beside a tab's text, so a tab must be wider than the text
        // alone.
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            const int needed = metrics.horizontalAdvance(tabs->tabText(i)) + space;
            const int width = tabs->tabRect(i).width();
            if (needed > width) {
                Note(where, widget,
                     "cuts the tab \"" + Text(tabs->tabText(i)) + "\"" + Size(needed, width));
            }
        }
        return;
    }
    if (qobject_cast<QCheckBox*>(&widget) != nullptr ||
        qobject_cast<QRadioButton*>(&widget) != nullptr ||
        qobject_cast<QToolButton*>(&widget) != nullptr) {
        // The cast is valid because all three types tested above derive from QAbstractButton.
        auto* button = static_cast<QAbstractButton*>(&widget);
        if (button->text().isEmpty()) {
            return;
        }
        // The size hint includes the box, the dot or the icon beside the text, which the font
        // metrics know nothing about.
        const int needed = button->sizeHint().width();
        if (needed > button->width()) {
            Note(where, widget,
                 "cuts \"" + Text(button->text()) + "\"" + Size(needed, button->width()));
        }
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        if (button->text().isEmpty()) {
            return;
        }
        // The frame and the padding of a push button take about four pixels a
        // side.
        const int needed = metrics.horizontalAdvance(button->text()) + 8;
        // A text 60 pixels wide needs a button of at least 68.
        if (needed > button->width()) {
            Note(where, widget,
                 "cuts \"" + Text(button->text()) + "\"" + Size(needed, button->width()));
        } else if (InkHeight(metrics) + 4 > button->height()) {
            // The height allows for two pixels above and two below the letters: letters 15 high
            // need a button of 19.
            Note(where, widget,
                 "cuts its text's height" + Size(InkHeight(metrics) + 4, button->height()));
        }
    }
}

// Compares the visible controls that share this parent. Controls in different containers are not
// compared here; each container gets its own call from CheckTree.
void LayoutAudit::CheckSiblings(QWidget& parent, const std::string& where) {
    std::vector<QWidget*> controls;
    for (QObject* child : parent.children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control != nullptr && !control->isWindow() && control->isVisible() &&
            IsControl(*control)) {
            controls.push_back(control);
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Starting after i takes each pair once and never compares a control with itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            // Both rectangles are in the parent's coordinates. Controls that merely touch share no
            // pixel, so their intersection is empty. The place reported is therefore relative to
            // the parent, not to the screen as in the other findings.
            const QRect both = DrawnRect(*controls[i]) & DrawnRect(*controls[j]);
            if (!both.isEmpty()) {
                Note(where, *controls[i],
                     "overlaps " + controls[j]->objectName().toStdString() + " at " +
                         Describe(both));
            }
        }
    }
}

} // namespace harvo::test
