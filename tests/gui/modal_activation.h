#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace harvo::test {

// What a real modal dialog does to the activation on a display without a
// window manager, for a scripted dialog host to do while each of its modals
// is open: a window of its own takes the activation from the device screen,
// and when it closes nothing gives it back (the X focus falls to the root
// window), so no window is active and QApplication::focusWidget() is empty
// until the program activates its window again. The offscreen platform
// behaves as X does here. Like a real modal's own loop, the wait handles the
// events queued meanwhile.
inline void TakeActivationAsARealModal() {
    QWidget standIn(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    standIn.setWindowModality(Qt::ApplicationModal);
    standIn.resize(40, 20);
    standIn.show();
    standIn.activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(&standIn));
    standIn.hide();
    static_cast<void>(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }));
}

} // namespace harvo::test
