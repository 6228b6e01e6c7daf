// The application object: the Qt application, the main menu bar it owns, menu
// enabling, and the documents given on the command line.
//
//   int main(int argc, char** argv) {
//       SectroveApplication app(argc, argv);   // menu bar, options, about box
//       frmMain window;                        // app::ui::InstallMenuBar(this, app.Menu())
//       ...                                    // window.Event_Open(), then:
//       app.SetMainWindow(list access, [&](auto& f) { window.OpenDisc(f); });
//       return app.exec();
//   }
#pragma once

#include <QApplication>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/application.h"

namespace app {
class MainMenu;
}

class SectroveApplication final : public QApplication {
    Q_OBJECT
public:
    // Sets the name and version (2.1.3), takes the one main menu bar, makes it the
    // core's source of option check marks, registers the about box, and queues the
    // documents named on the command line.
    SectroveApplication(int& argc, char** argv);
    ~SectroveApplication() override;

    app::MainMenu& Menu() { return mMenu; }
    app::App& Core() { return mCore; }

    // The main window stands: it tells how to read its file list and how it opens
    // a disc image; the queued documents are then opened, in order, from the event
    // loop (so that the window's own start-up has finished).
    void SetMainWindow(app::FileListAccess list, app::App::OpenDocument open);

    // The documents among command-line arguments (argv[0] excluded): every
    // argument not starting with "-", made absolute; "file:" URLs become paths.
    static std::vector<std::filesystem::path> DocumentArguments(const QStringList& arguments);

private:
    app::MainMenu& mMenu;
    app::App mCore;
};
