// Closing the main window while a card restore runs: the window asks first,
// Yes stops the restore at its next step, and the window closes once the
// restore has unwound, with the card synced and the disc consistent.
#include <QTimer>
#include <QtTest>

#include "browser/ui/main_window_fixture.h"
#include "cf/card_commands.h"
#include "cf/card_files.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "support/ui/qtest_main.h"

using namespace cardtest;

namespace {

class PickingDialogs final : public cf::CardDialogs {
public:
    void SelectCard() override {
        Module1::gsRoot = spec;
        Module1::gCFPick = true;
    }
    void FormatCard() override {}
    std::optional<fs::path> ChooseBackupFile(const std::string&) override { return std::nullopt; }
    std::optional<fs::path> ChooseImageToRestore() override { return image; }
    std::string spec;
    fs::path image;
};

}  // namespace

class CardCloseTest : public QObject {
    Q_OBJECT

private slots:
    void closingDuringARestoreAsksAndAbortsIt_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void closingDuringARestoreAsksAndAbortsIt() {
        QFETCH(bool, yes);
        MainWindowFixture f;
        frmMain& window = f.Make();
        const fs::path dir = f.Temp("");
        CardFile card(dir / "card", 4 * kMiB);
        const Bytes image(600 * 256, 0x3C);
        {
            const int fd = ::open((dir / "image.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QCOMPARE(::write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
            ::close(fd);
        }
        PickingDialogs dialogs;
        dialogs.spec = card.Spec(0);
        dialogs.image = dir / "image.dat";
        cf::CardCommands commands(dialogs, window.Commands(), window);
        Module1::gDirty = false;

        f.messages.answers.push_back(yes);
        bool busyAtClose = false;
        QTimer::singleShot(0, &window, [&] {
            busyAtClose = ops::Busy();
            window.close();
        });
        commands.RestoreCFCard();
        QVERIFY(busyAtClose);
        QCOMPARE(f.messages.asked, std::vector<std::string>{"Abort Operation In Progress : Restore Image"});
        // Restored up to the step that noticed the close; the rest as it was.
        const std::size_t restored = yes ? 1 : 600;
        QCOMPARE(card.ReadDisc(0, 0, restored * 256), Bytes(image.begin(), image.begin() + restored * 256));
        if (yes) QCOMPARE(card.Read(512, 512), Bytes(512, 0));
        QVERIFY(!ops::Busy());
        QCOMPARE(Module1::gsRoot, card.Spec(0));
        QCoreApplication::processEvents();
        QCOMPARE(f.quitCodes.size(), std::size_t(yes ? 1 : 0));
    }
};

SECTROVE_QTEST_MAIN(CardCloseTest)
#include "card_close_test.moc"
