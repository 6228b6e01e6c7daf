// Sectrove: the application object with its menu bar first, then the main
// window, whose start-up makes the blank disc current; documents named on the
// command line are opened once the window stands.
#include "app/ui/application.h"
#include "browser/ui/frm_main.h"

int main(int argc, char* argv[]) {
    SectroveApplication app(argc, argv);

    frmMain window(app.Menu());
    window.Event_Open();
    app.SetMainWindow(window.FileList(), [&window](const std::filesystem::path& file) { window.OpenDisc(file); });
    return app.exec();
}
