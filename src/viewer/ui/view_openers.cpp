/*
 * Builds and fills a view window, handing back a QPointer because the window may be gone once
 * Show_File returns.
 */
#include "viewer/ui/view_openers.h"

#include "viewer/ui/frm_view.h"

namespace viewer::ui {

QPointer<frmView> OpenTextView(int kind, std::function<viewer::ViewSubject()> subject) {
    QPointer<frmView> window = new frmView;
    window->Tag = kind;
    window->SetSubjectSource(std::move(subject));
    window->show();
    window->Show_File();
    return window;
}

}  // namespace viewer::ui
