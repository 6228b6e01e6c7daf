// Sectrove: starts the core and the main window.
#include <QApplication>
#include <QMainWindow>

#include "disc/disc_text.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Sectrove");
    Module1::SetExecutablePath(QCoreApplication::applicationFilePath().toStdString());

    QMainWindow window;
    window.resize(800, 600);
    window.show();

    Module1::Init();
    Module1::gsRoot = "NewDisc.adl";
    Module3::NewDisc("NewDisc.adl", 80, 2, 16, MyDiscImg::kADL);
    window.setWindowTitle(QString::fromStdString("Sectrove - " + Module1::gsRoot + (Module1::gDirty ? "*" : "")));
    return app.exec();
}
