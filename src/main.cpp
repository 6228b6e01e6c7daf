// Sectrove: the application object with its menu bar first, then the main
// window, whose start-up makes the blank disc current; documents named on the
// command line are opened once the window stands. Host files and folders
// dropped on the window are imported into the disc.
#include "app/ui/application.h"
#include "browser/ui/frm_main.h"
#include "catalogue/import.h"
#include "cf/ui/card_menu.h"
#include "viewer/wordwise_preview.h"

int main(int argc, char* argv[]) {
    SectroveApplication app(argc, argv);
    viewer::RegisterWordWise();

    frmMain::Services services;
    services.importer = Module2::ImportFile;
    frmMain window(app.Menu(), services);
    cf::ui::CardMenu cards(window, app.Menu());
    window.Event_Open();
    app.SetMainWindow(window.FileList(), [&window](const std::filesystem::path& file) { window.OpenDisc(file); });
    return app.exec();
}
