#include "ui/program.h"

#include "cf/ui/card_menu.h"
#include "commands/ui/main_window_commands.h"
#include "commands/ui/view_wiring.h"
#include "disasm/disassembler.h"
#include "link/ui/console_menu.h"
#include "link/ui/link_host.h"
#include "listings/producers.h"
#include "listings/ui/exall_command.h"
#include "screens/ui/view_openers.h"
#include "transfer/ui/transfer_menu.h"
#include "viewer/builtin_views.h"
#include "viewer/wordwise_preview.h"

namespace {

// Every subsystem registers its view producers (viewer::RegisterProducer) and
// its viewer windows (commands::RegisterWindowOpener) before the view
// commands are wired.
frmMain::Services Registered(frmMain::Services services) {
    viewer::RegisterBuiltInProducers();
    viewer::RegisterWordWise();
    listings::RegisterProducers();
    disasm::RegisterProducers();
    return services;
}

}  // namespace

// In the order they are made, and are gone in reverse.
struct SectroveProgram::Parts {
    Parts(app::MainMenu& menu, frmMain::Services services)
        : window(menu, Registered(std::move(services))),
          cards(window, menu),
          transfers(window, menu),
          console(&window, menu, [this] { return window.Link().Commands().Ports(); }),
          exall(menu, window) {
        screens::ui::RegisterScreenViewers(window.FileList());
        commands::ViewCommands& views = commands::ui::InstallViewCommands(menu, window.FileList());
        // The catalogue commands, their contextual menus and drags; the window owns them.
        new commands::ui::MainWindowCommands(window, menu, &views);
    }

    frmMain window;
    cf::ui::CardMenu cards;
    transfer::ui::TransferMenu transfers;
    serial::ui::ConsoleMenu console;
    listings::ui::ExAllCommand exall;
};

SectroveProgram::SectroveProgram(app::MainMenu& menu, frmMain::Services services)
    : mParts(std::make_unique<Parts>(menu, std::move(services))) {}

SectroveProgram::~SectroveProgram() = default;

frmMain& SectroveProgram::Window() { return mParts->window; }
