#pragma once

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QImage>
#include <QWidget>

// GUI test programs of this folder compile their source and build folders in;
// others that include this header rely on the environment alone.
#ifndef HARVO_GUI_TEST_SOURCE_DIR
#define HARVO_GUI_TEST_SOURCE_DIR ""
#endif
#ifndef HARVO_GUI_TEST_BINARY_DIR
#define HARVO_GUI_TEST_BINARY_DIR ""
#endif

namespace harvo::test {

// The one application object of a GUI test program, made on first use so that
// listing the tests needs no platform.
inline QApplication& GuiApp() {
    // GUI tests never need a display, however they are started.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype");
    }
    static int argc = 1;
    static char name[] = "harvo_gui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline std::string SourceDir() {
    const char* dir = std::getenv("HARVO_SOURCE_DIR");
    return dir != nullptr ? dir : HARVO_GUI_TEST_SOURCE_DIR;
}

inline std::string BinaryDir() {
    const char* dir = std::getenv("HARVO_BINARY_DIR");
    return dir != nullptr ? dir : HARVO_GUI_TEST_BINARY_DIR;
}

// What the widget shows, at one image pixel per logical pixel.
inline QImage Snapshot(QWidget& widget) {
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace harvo::test

namespace harvo::test {

// First member of a fixture that holds widgets, so the application exists
// before them.
struct AppGuard {
    AppGuard() { GuiApp(); }
};

} // namespace harvo::test
