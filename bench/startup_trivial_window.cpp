// The start-up benchmark's yardstick: a Qt Widgets window built as the
// application is (the same compiler, flags and Qt), shown, and quit after its
// first paint, as the application is under the benchmark.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "ui/quit_after_first_paint.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
    window.resize(640, 480);
    window.show();
    new startup::QuitAfterFirstPaint(&window);
    return app.exec();
}
