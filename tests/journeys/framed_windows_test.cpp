// Windows shown whole under a real window manager. Offscreen, a window's frame
// is known the moment it is made; on an X server the window manager frames a
// window only once it maps, and one that keeps the content where the program
// put it (as the window's static gravity asks) sends no move. The class starts
// its own X server (Xvfb) and window manager (openbox) before its application,
// and checks that the main window, with no stored place or a stored place at
// or past the screen's corner, and a view stored at the corner, each show with
// their frame, title bar included, inside the screen's free area.
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/main_menu.h"
#include "journey_fixture.h"
#include "disc/cf_devices.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "prefs/xml_preferences.h"
#include "support/cannot_run.h"
#include "support/ui/qtest_main.h"
#include "ui/program.h"
#include "viewer/ui/frm_view.h"

extern char** environ;

namespace framed {

// The X server and window manager the class runs under, and why there are none.
struct Desktop {
    pid_t server = -1;
    pid_t manager = -1;
    std::string why;
    std::filesystem::path folder;

    ~Desktop() {
        for (pid_t pid : {manager, server}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

Desktop& TheDesktop() {
    static Desktop desktop;
    return desktop;
}

std::string Found(const char* tool) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= paths.size();) {
        const std::size_t end = std::min(paths.find(':', start), paths.size());
        const std::filesystem::path candidate = std::filesystem::path(paths.substr(start, end - start)) / tool;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

pid_t Spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// A 640 x 480 X server and openbox on it, started before the application,
// which then uses them at scale 1 (whole pixels: the frame's width is exact).
void StartDesktop() {
    Desktop& d = TheDesktop();
    const std::string xvfb = Found("Xvfb");
    const std::string openbox = Found("openbox");
    if (xvfb.empty() || openbox.empty()) {
        d.why = "needs Xvfb and openbox (packages xvfb and openbox; scripts/install-deps installs them)";
        return;
    }
    char folder[] = "/tmp/sectrove-framed-XXXXXX";
    if (!::mkdtemp(folder)) {
        d.why = "cannot make a temporary folder";
        return;
    }
    d.folder = folder;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        d.why = "cannot make a pipe";
        return;
    }
    // The server writes its display number on the pipe once it takes clients.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    d.server = Spawn({xvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"}, &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string display;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(pipeFds[0]);
    if (d.server <= 0 || display.empty()) {
        d.why = "Xvfb did not start";
        return;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    // openbox runs its start-up command once it manages the screen.
    const std::filesystem::path ready = d.folder / "ready";
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    ::setenv("HOME", d.folder.c_str(), 1);
    d.manager = Spawn({openbox, "--sm-disable", "--startup", "touch " + ready.string()}, &quiet);
    ::posix_spawn_file_actions_destroy(&quiet);
    for (int i = 0; i < 600 && d.manager > 0 && !std::filesystem::exists(ready); ++i) {
        if (::waitpid(d.manager, nullptr, WNOHANG) == d.manager) {
            d.manager = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (d.manager <= 0 || !std::filesystem::exists(ready)) {
        d.why = "openbox did not start";
        return;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("QT_SCALE_FACTOR");
}

QString Text(const QRect& r) {
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool Framed(const QWidget& w) { return w.frameGeometry() != w.geometry(); }

}  // namespace framed

using framed::Framed;
using framed::TheDesktop;

// What the classes below share: the program put together on the X server, and
// a check that a window shows whole with its frame. Each class is a process of
// its own that opens its windows once, as the program does on starting.
class FramedFixture : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir mDir;
    std::unique_ptr<app::MainMenu> mMenu;
    std::unique_ptr<SectroveProgram> mProgram;

    static QRect Area(const QWidget& w) { return w.screen() ? w.screen()->availableGeometry() : QRect(); }

    // Waits for the window manager to frame `w` and the placement to have
    // answered, then checks the whole frame is on the screen.
    static void CheckShownWhole(QWidget& w, const char* what) {
        QVERIFY2(QTest::qWaitForWindowExposed(&w), what);
        QTRY_VERIFY2_WITH_TIMEOUT(Framed(w), what, 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(Area(w).contains(w.frameGeometry()),
                                  qPrintable(QStringLiteral("%1: frame %2 not inside %3")
                                                 .arg(QLatin1String(what), framed::Text(w.frameGeometry()),
                                                      framed::Text(Area(w)))),
                                  10000);
    }

    static void Store(const std::string& prefix, int left, int top, int width, int height) {
        XMLPreferences::ResetAll();
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        XMLPreferences::SetPrefInteger(prefix + "Left", left);
        XMLPreferences::SetPrefInteger(prefix + "Top", top);
        XMLPreferences::SetPrefInteger(prefix + "Width", width);
        XMLPreferences::SetPrefInteger(prefix + "Height", height);
        XMLPreferences::WritePrefFile();
        XMLPreferences::ResetAll();
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
    }

    frmMain& StartProgram() {
        frmMain::Services services;
        services.quit = [](int) {};
        services.ports = [] { return std::vector<serial::PortInfo>{}; };
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        mProgram = std::make_unique<SectroveProgram>(*mMenu, services);
        mProgram->Window().Event_Open();
        return mProgram->Window();
    }

public:
    static void initMain() { framed::StartDesktop(); }

private slots:
    void initTestCase() {
        if (!TheDesktop().why.empty()) {
            qWarning("%s", TheDesktop().why.c_str());
            SECTROVE_QT_CANNOT_RUN("no X server with a window manager to frame the windows (see the warning)");
        }
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(mDir.isValid());
        mMenu = journeys::FreshStart(mDir);
    }

    void cleanupTestCase() {
        Module1::gDirty = false;
        mProgram.reset();
        journeys::EndFreshStart(mMenu);
    }
};

// The main window of a first start: its default size is larger than the screen.
class FramedMainWindowTest : public FramedFixture {
    Q_OBJECT
private slots:
    void showsWholeWithItsFrame() { CheckShownWhole(StartProgram(), "main window"); }
};

// The main window at a stored place whose frame would reach above the screen
// (as one stored on a screen of another scale may).
class FramedStoredMainWindowTest : public FramedFixture {
    Q_OBJECT
private slots:
    void showsWholeWithItsFrame() {
        Store("Main", -1, -10, 600, 400);
        CheckShownWhole(StartProgram(), "main window");
    }
};

// A view stored at the screen's corner, opened from the main window: until it
// is framed it is placed with the main window's frame taken for its own.
class FramedViewTest : public FramedFixture {
    Q_OBJECT
private slots:
    void showsWholeWithItsFrame() {
        CheckShownWhole(StartProgram(), "main window");
        if (QTest::currentTestFailed()) return;
        Store("View", 0, 0, 400, 300);
        auto* view = new frmView;
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->show();
        CheckShownWhole(*view, "view");
        view->close();
    }
};

SECTROVE_QTEST_MAIN(FramedMainWindowTest)
SECTROVE_QTEST_MAIN(FramedStoredMainWindowTest)
SECTROVE_QTEST_MAIN(FramedViewTest)
#include "framed_windows_test.moc"
