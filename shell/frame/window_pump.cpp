/*
 * Handles the events pending now, input included, without waiting for more.
 */
#include "shell/frame/window_pump.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace harvo {

void PumpWindowEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace harvo
