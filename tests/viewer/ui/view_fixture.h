// What the view window tests share: fake host services, a private preferences
// folder, scripted dialogs, and a driven clock and event pump for the sink.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPrinter>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "prefs/xml_preferences.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "viewer/ui/frm_view.h"
#include "viewer/ui/view_dialogs.h"
#include "viewer/view_kinds.h"

class FakeViewDialogs final : public viewer::ui::ViewDialogs {
public:
    std::optional<std::filesystem::path> AskOutputFile(QWidget*) override {
        ++outputAsks;
        return outputFile;
    }
    std::optional<std::filesystem::path> AskSaveFile(QWidget*, const QString& name) override {
        proposedNames.push_back(name.toStdString());
        return saveFile;
    }
    bool PageSetup(QWidget*, QPrinter& printer) override {
        if (pageSetup) pageSetup(printer);
        return confirmPageSetup;
    }
    bool ChoosePrinter(QWidget*, QPrinter& printer) override {
        ++printerAsks;
        if (!pdfFile) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdfFile->string()));
        return true;
    }

    std::optional<std::filesystem::path> outputFile, saveFile, pdfFile;
    std::function<void(QPrinter&)> pageSetup;
    bool confirmPageSetup = false;
    int outputAsks = 0, printerAsks = 0;
    std::vector<std::string> proposedNames;
};

// Per test: fresh globals and host fakes, preferences in a private folder,
// scripted dialogs, a clock that moves 100 ms each time it is read, and an
// event pump that counts (and may run a hook).
struct ViewFixture {
    ViewFixture() {
        viewer::ResetProducers();
        XMLPreferences::ResetAll();
        const auto folder = dir.path();
        XMLPreferences::SetPreferencesFolderProvider([folder] { return std::optional<std::filesystem::path>(folder); });
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        viewer::ui::SetViewDialogs(&dialogs);
        frmView::SetClock([this] { return now += 100; });
        frmView::SetEventPump([this] {
            ++pumps;
            if (onPump) onPump();
        });
    }
    ~ViewFixture() {
        frmView::SetClock(nullptr);
        frmView::SetEventPump(nullptr);
        viewer::ui::SetViewDialogs(nullptr);
        viewer::ResetProducers();
        XMLPreferences::ResetAll();
        XMLPreferences::SetPreferencesFolderProvider(nullptr);
    }

    // Runs the deletions that closed windows asked for.
    static void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A view window of that kind, shown and filled as the view commands do.
    static QPointer<frmView> Open(int kind) {
        QPointer<frmView> w = new frmView;
        w->Tag = kind;
        w->show();
        w->Show_File();
        return w;
    }

    FakeHost host;
    TempDir dir;
    FakeViewDialogs dialogs;
    std::int64_t now = 0;
    int pumps = 0;
    std::function<void()> onPump;
};

// A producer that writes the given chunks (and stops when the sink closes).
inline viewer::Producer Writes(std::vector<std::string> chunks) {
    return [chunks](const viewer::ViewSubject&, viewer::ViewSink& sink) {
        sink.SetTitle("View File - T");
        sink.SetName("T");
        for (const auto& c : chunks) {
            if (!sink.Open()) return;
            sink.ShowData(c);
        }
    };
}
