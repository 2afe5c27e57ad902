// The start-up anchor: the least a Qt 6 Widgets program does to show a window
// of the handheld's size with a line of text.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Harvo"));
    window.setFixedSize(240, 320);
    window.show();
    return app.exec();
}
