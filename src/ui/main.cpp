// Sectrove: the application object with its menu bar first, then the main
// window, whose start-up makes the blank disc current; documents named on the
// command line are opened once the window stands. Host files and folders
// dropped on the window are imported into the disc.
#include "app/ui/application.h"
#include "browser/ui/frm_main.h"
#include "catalogue/import.h"
#include "cf/ui/card_menu.h"
#include "commands/ui/main_window_commands.h"
#include "commands/ui/view_wiring.h"
#include "disasm/disassembler.h"
#include "listings/producers.h"
#include "listings/ui/exall_command.h"
#include "link/ui/console_menu.h"
#include "link/ui/link_host.h"
#include "screens/ui/view_openers.h"
#include "transfer/ui/transfer_menu.h"
#include "ui/quit_after_first_paint.h"
#include "viewer/builtin_views.h"
#include "viewer/wordwise_preview.h"

int main(int argc, char* argv[]) {
    SectroveApplication app(argc, argv);

    // Every subsystem registers its view producers (viewer::RegisterProducer)
    // and its viewer windows (commands::RegisterWindowOpener) here, before the
    // view commands are wired below.
    viewer::RegisterBuiltInProducers();
    viewer::RegisterWordWise();
    listings::RegisterProducers();
    disasm::RegisterProducers();

    frmMain::Services services;
    services.importer = Module2::ImportFile;
    frmMain window(app.Menu(), services);
    cf::ui::CardMenu cards(window, app.Menu());
    transfer::ui::TransferMenu transfers(window, app.Menu());
    serial::ui::ConsoleMenu console(&window, app.Menu(), [&window] { return window.Link().Commands().Ports(); });
    listings::ui::ExAllCommand exall(app.Menu(), window);
    screens::ui::RegisterScreenViewers(window.FileList());
    commands::ViewCommands& views = commands::ui::InstallViewCommands(app.Menu(), window.FileList());
    // The catalogue commands, their contextual menus and drags; the window owns them.
    new commands::ui::MainWindowCommands(window, app.Menu(), &views);
    window.Event_Open();
    app.SetMainWindow(window.FileList(), [&window](const std::filesystem::path& file) { window.OpenDisc(file); });
    // The start-up benchmark (bench/startup_bench.cpp) times the run to the
    // window's first paint.
    if (qEnvironmentVariableIsSet("SECTROVE_QUIT_AFTER_FIRST_PAINT")) new startup::QuitAfterFirstPaint(&window);
    return app.exec();
}
