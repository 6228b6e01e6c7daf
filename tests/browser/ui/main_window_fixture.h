// A real main window for each test, with its modal dialogs answered by fakes and
// its preferences in a private folder (XDG_CONFIG_HOME).
#pragma once

#include <QList>
#include <QPoint>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "browser/ui/frm_main.h"
#include "browser/browser_fixture.h"
#include "disc/host_services.h"

class QAbstractItemView;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// Message boxes answered from a queue (an empty queue answers No); nullopt is
// Escape, which a question that may be dismissed takes as Cancel and a plain
// Yes/No question as No.
class ScriptedMessages final : public host::MessageBoxes {
public:
    void Show(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
    host::Answer AskYesNoOrCancel(const std::string& text, const std::string& title) override;
    std::vector<std::string> shown, asked, titles;
    std::deque<std::optional<bool>> answers;
};

class MainWindowFixture {
public:
    MainWindowFixture();
    ~MainWindowFixture();

    // Builds the window; with `open` its start-up runs too.
    frmMain& Make(bool open = true);
    void Destroy();

    std::filesystem::path PrefFile() const;
    std::filesystem::path Temp(const std::string& name) const;

    // Every row of a tree widget in display order, as "name" indented by depth.
    static QStringList TreeShape(const QTreeWidget* tree);
    // The texts of a list row.
    static QStringList RowTexts(const QTreeWidgetItem* item);
    // Local file URLs of host paths, in their order.
    static QList<QUrl> FileUrls(const std::vector<std::filesystem::path>& items);
    // A drag from a file manager, enter, move and drop of `urls` at `pos` on the
    // view's viewport; whether the view took the drop. A view that refuses the
    // drag gets no drop.
    static bool DropUrls(QAbstractItemView* view, const QList<QUrl>& urls, QPoint pos);

    QTemporaryDir dir;
    std::unique_ptr<app::MainMenu> menu;
    ScriptedMessages messages;
    browsertest::FakeDialogs dialogs;
    frmMain::Services services;
    std::unique_ptr<frmMain> window;
    std::vector<int> quitCodes;
};

// The contextual menu a key opens, used as a user does: once the menu shows,
// `look` sees it, then the arrow keys walk to the item `path` names (a
// submenu's item as {"View As Mode", "Mode 0"}, Right opening the submenu) and
// Return chooses it. A menu that does not offer the item is closed with Escape.
// `offered` (when given) tells which; a menu that never shows fails the test.
// Queue it before the key that opens the menu.
void WhenPopupMenu(const QStringList& path, std::function<void(QMenu*)> look = {}, bool* offered = nullptr,
                   int tries = 20000);
