// The application object: started with documents on its command line, which
// wait until the main window stands.
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/ui/application.h"
#include "app/ui/menu_bar_view.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "support/ui/qtest_main.h"

// The cases share the one application object that RunApplicationTest builds, and Qt Test calls
// them in the order they are declared. The case that counts the pending documents must be the
// first to call SetMainWindow, because that call is what lets the documents open.
class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void carriesNameAndVersion() {
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("2.1.3"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Sectrove"));
    }

    void theMenuIsTheCoresOptionsAndTheAboutBoxIsThere() {
        auto* app = static_cast<SectroveApplication*>(QCoreApplication::instance());
        // Both sides are host::Options pointers after the upcast, so this checks identity: options
        // set through the host land in this very menu.
        QCOMPARE(host::Current().options, static_cast<host::Options*>(&app->Menu()));
        QCOMPARE(&app->Menu(), &app::frmMainMenu());
        QVERIFY(app->Menu().HasHandler("HelpAboutSectrove_Action"));
    }

    void documentArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("documents");
        const QString cwd = QDir::currentPath();
        QTest::newRow("none") << QStringList{"sectrove"} << QStringList{};
        QTest::newRow("absolute") << QStringList{"sectrove", "/img/a.adl"} << QStringList{"/img/a.adl"};
        // The expected path is built from the current folder at run time, because a relative
        // argument comes back absolute.
        QTest::newRow("relative") << QStringList{"sectrove", "b.dat"} << QStringList{cwd + "/b.dat"};
        QTest::newRow("options skipped") << QStringList{"sectrove", "-x", "--y", "/img/c.adf"}
                                         << QStringList{"/img/c.adf"};
        QTest::newRow("file url") << QStringList{"sectrove", "file:///img/d%20e.adl"} << QStringList{"/img/d e.adl"};
        // A file URL that names a host yields no document, while the one above, without a host,
        // becomes a local path with %20 decoded to a space.
        QTest::newRow("remote url") << QStringList{"sectrove", "file://host/x.adl"} << QStringList{};
    }

    void documentArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, documents);
        QStringList got;
        for (const auto& p : SectroveApplication::DocumentArguments(arguments))
            got << QString::fromStdString(p.string());
        QCOMPARE(got, documents);
    }

    void commandLineDocumentsOpenOnceTheMainWindowStands() {
        auto* app = static_cast<SectroveApplication*>(QCoreApplication::instance());
        QCOMPARE(app->Core().PendingDocuments().size(), size_t(2));
        std::vector<std::string> opened;
        app->SetMainWindow({}, [&](const std::filesystem::path& f) { opened.push_back(f.string()); });
        // SetMainWindow has to return before a document is opened. The event loop that
        // QTRY_COMPARE turns then delivers both, in command line order.
        QVERIFY2(opened.empty(), "not inside the main window's own start-up");
        QTRY_COMPARE(opened.size(), size_t(2));
        QCOMPARE(opened[0], std::string("/images/first.adl"));
        QCOMPARE(opened[1], (QDir::currentPath() + "/second.dat").toStdString());
    }

    void theMainWindowsListDrivesMenuEnabling() {
        auto* app = static_cast<SectroveApplication*>(QCoreApplication::instance());
        QMainWindow window;
        app::ui::InstallMenuBar(&window, app->Menu());
        app->Menu().Register("FileViewAsHex_Action", [] { return false; });
        // The stub list has one row and answers WR for whichever column is asked, so selecting row
        // 0 is enough to enable the hex view.
        app->SetMainWindow({[] { return std::int64_t(1); }, [](std::int64_t, int) { return std::string("WR"); }},
                           [](const std::filesystem::path&) {});
        Module1::mSelectedItem = 0;
        emit window.menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"))->aboutToShow();
        QVERIFY(window.menuBar()->findChild<QAction*>(QStringLiteral("FileViewAsHex"))->isEnabled());
        app->Menu().Unregister("FileViewAsHex_Action");
    }
};

int RunApplicationTest(int argc, char** argv) {
    // Started as the desktop would start it with two documents.
    std::string program = argv[0], first = "/images/first.adl", second = "second.dat";
    // QCoreApplication refers to argc and argv for as long as it lives, so count, the strings and
    // this vector must outlive app. The closing nullptr is not counted: three arguments, four
    // pointers.
    std::vector<char*> args{program.data(), first.data(), second.data(), nullptr};
    int count = 3;
    SectroveApplication app(count, args.data());
    ApplicationTest test;
    // Qt Test gets the real command line, so its options do not mix with the two documents given
    // to the application.
    return QTest::qExec(&test, argc, argv);
}
SECTROVE_QTEST_RUN(ApplicationTest, RunApplicationTest)

#include "application_test.moc"
