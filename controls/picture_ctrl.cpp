/*
 * Loads an SVG at construction and renders it anew at each paint, stretched to the widget's
 * current rectangle; an SVG that did not load leaves the control unpainted.
 */
#include "controls/picture_ctrl.h"

#include <QPainter>
#include <QSvgRenderer>

namespace harvo {

CPictureCtrl::CPictureCtrl(const QString& resourcePath, QWidget* parent)
    : QWidget(parent), m_resourcePath(resourcePath),
      m_renderer(new QSvgRenderer(resourcePath, this)) {}

CPictureCtrl::~CPictureCtrl() = default;

bool CPictureCtrl::isValid() const {
    return m_renderer->isValid();
}

void CPictureCtrl::paintEvent(QPaintEvent*) {
    if (!m_renderer->isValid()) {
        return;
    }
    QPainter painter(this);
    m_renderer->render(&painter, QRectF(rect()));
}

} // namespace harvo
