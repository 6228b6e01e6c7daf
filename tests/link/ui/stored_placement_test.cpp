// The view, console and trace windows open where they were closed, as far as
// the screen they open on shows them whole: a place and size stored at another
// scale, on another screen, or damaged, is moved and shrunk onto the screen.
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>

#include "link/ui/frm_cli.h"
#include "link/ui/frm_trace.h"
#include "prefs/xml_preferences.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"
#include "viewer/ui/frm_view.h"

namespace {

struct Window {
    const char* prefix;
    std::function<std::unique_ptr<QWidget>()> make;
};

struct Stored {
    const char* what;
    std::int64_t left, top, width, height;
};

}  // namespace

class StoredPlacementTest : public QObject {
    Q_OBJECT

    TempDir dir;

    void Store(const char* prefix, const Stored& s) {
        XMLPreferences::ResetAll();
        const auto folder = dir.path();
        XMLPreferences::SetPreferencesFolderProvider([folder] { return std::optional<std::filesystem::path>(folder); });
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        const std::string p = prefix;
        XMLPreferences::SetPrefInteger(p + "Left", s.left);
        XMLPreferences::SetPrefInteger(p + "Top", s.top);
        XMLPreferences::SetPrefInteger(p + "Width", s.width);
        XMLPreferences::SetPrefInteger(p + "Height", s.height);
    }

    static std::vector<Window> Windows() {
        return {
            {"View", [] { return std::make_unique<frmView>(); }},
            {"CLI", [] { return std::make_unique<frmCLI>(); }},
            {"Trace", [] { return std::make_unique<frmTrace>(); }},
        };
    }

private slots:
    void cleanup() {
        XMLPreferences::ResetAll();
        XMLPreferences::SetPreferencesFolderProvider(nullptr);
    }

    // Each window, with places and sizes that reach past the screen in every
    // direction, shows whole on the main screen's free area.
    void aStoredPlaceReachingPastTheScreenIsFitted() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const Stored rows[] = {
            {"past the right and bottom edges", screen.width() - 100, screen.height() - 50, 611, 359},
            {"above and left of the screen", -300, -200, 611, 359},
            {"far off every screen", -31000, 31000, 611, 359},
            {"larger than the screen", 0, 0, 30000, 30000},
            {"values past every limit", -(std::int64_t{1} << 40), std::int64_t{1} << 40, std::int64_t{1} << 40, -5},
            {"the whole screen at a smaller scale", 0, 0, screen.width() * 3 / 2, screen.height() * 3 / 2},
        };
        for (const Window& w : Windows()) {
            for (const Stored& s : rows) {
                Store(w.prefix, s);
                std::unique_ptr<QWidget> window = w.make();
                window->show();
                QVERIFY(QTest::qWaitForWindowExposed(window.get()));
                const QString what = QStringLiteral("%1: %2").arg(QLatin1String(w.prefix), QLatin1String(s.what));
                QVERIFY2(screen.contains(window->frameGeometry()),
                         qPrintable(what + QStringLiteral(" at %1,%2 %3x%4")
                                               .arg(window->frameGeometry().x())
                                               .arg(window->frameGeometry().y())
                                               .arg(window->frameGeometry().width())
                                               .arg(window->frameGeometry().height())));
                QVERIFY2(window->width() >= 64 && window->height() >= 64, qPrintable(what));
                window->close();
            }
        }
    }

    // A place that shows whole is kept as it was stored.
    void aStoredPlaceOnTheScreenIsKept() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const Window& w : Windows()) {
            Store(w.prefix, {"inside", screen.left() + 33, screen.top() + 44, 300, 200});
            std::unique_ptr<QWidget> window = w.make();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            // The trace window keeps the frame's corner, the others the content's.
            const QRect kept = w.prefix == std::string("Trace") ? window->frameGeometry() : window->geometry();
            QVERIFY2(kept.topLeft() == QPoint(screen.left() + 33, screen.top() + 44), w.prefix);
            QVERIFY2(window->size() == QSize(300, 200), w.prefix);
            window->close();
        }
    }
};

SECTROVE_QTEST_MAIN(StoredPlacementTest)
#include "stored_placement_test.moc"
