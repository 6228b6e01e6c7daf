// The program put together: the main window with every menu, command and
// viewer the program gives it, as the program's main makes it and as tests
// that must meet every window it can open make it.
#pragma once

#include <memory>

#include "browser/ui/frm_main.h"

namespace app {
class MainMenu;
}

class SectroveProgram {
public:
    // Registers every subsystem's view producers and viewer windows, then
    // makes the main window and wires its menus; the window's start-up
    // (frmMain::Event_Open) is the caller's.
    SectroveProgram(app::MainMenu& menu, frmMain::Services services);
    ~SectroveProgram();

    frmMain& Window();

private:
    struct Parts;
    std::unique_ptr<Parts> mParts;
};
