// Sectrove: the application object with its menu bar first, then the main
// window, whose start-up makes the blank disc current; documents named on the
// command line are opened once the window stands. Host files and folders
// dropped on the window are imported into the disc.
#include "app/ui/application.h"
#include "catalogue/import.h"
#include "ui/program.h"
#include "ui/quit_after_first_paint.h"

int main(int argc, char* argv[]) {
    SectroveApplication app(argc, argv);

    frmMain::Services services;
    services.importer = Module2::ImportFile;
    SectroveProgram program(app.Menu(), services);
    frmMain& window = program.Window();
    window.Event_Open();
    app.SetMainWindow(window.FileList(), [&window](const std::filesystem::path& file) { window.OpenDisc(file); });
    // The start-up benchmark (bench/startup_bench.cpp) times the run to the
    // window's first paint.
    if (qEnvironmentVariableIsSet("SECTROVE_QUIT_AFTER_FIRST_PAINT")) new startup::QuitAfterFirstPaint(&window);
    return app.exec();
}
