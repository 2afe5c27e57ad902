/*
 * Shows a dialog template as a frameless white window with a black border. The constructor builds
 * the controls once and keeps them by id; lookups, styling and text changes go through that map.
 * Places are given relative to the parent's top-level window and turned into global ones on the
 * way in and back on the way out.
 */
#include "screens/template_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/styleable.h"

namespace harvo {

CTemplateDialog::CTemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    m_controls = TemplateBuilder::Build(dialogTemplate, *this);
    resize(DialogUnitsToPixels(dialogTemplate.width), DialogUnitsToPixels(dialogTemplate.height));
}

QWidget* CTemplateDialog::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// An unknown id and a control without this interface both give null.
IStyleable* CTemplateDialog::StyledControl(int id) const {
    return dynamic_cast<IStyleable*>(Control(id));
}

void CTemplateDialog::SetControlText(int id, const std::string& text) {
    const QString value = QString::fromStdString(text);
    QWidget* control = Control(id);
    // The casts of a null control fail too, so an unknown id changes nothing.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        edit->setPlainText(value);
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(value);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->setText(value);
    }
}

QPoint CTemplateDialog::ScreenOrigin() const {
    const QWidget* owner = parentWidget();
    return owner != nullptr ? owner->window()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
}

void CTemplateDialog::PlaceOnScreen(const QRect& screenRect) {
    // With the main window at global (100, 50), a rectangle at (10, 20) goes to (110, 70);
    // ScreenRect subtracts the same origin.
    setGeometry(QRect(ScreenOrigin() + screenRect.topLeft(), screenRect.size()));
}

QRect CTemplateDialog::ScreenRect() const {
    return QRect(geometry().topLeft() - ScreenOrigin(), size());
}

void CTemplateDialog::showEvent(QShowEvent* event) {
    TemplateBuilder::FitLabelsToFonts(*this);
    QDialog::showEvent(event);
}

void CTemplateDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    // The one-pixel outline reaches one pixel past the given size, so without the -1 its right and
    // bottom edges would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace harvo
