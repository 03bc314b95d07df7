// The yardstick for start-up: the smallest Qt Widgets program that shows a window. The window has the size
// the application's main window opens with on the measuring display (1152 x 810 on a 1280 x 1024 screen),
// so both pay the same for the window's pixels and the comparison is about everything else.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello"));
    label.resize(1152, 810);
    label.show();
    return app.exec();
}
