// Shared by the commands' Qt tests: a main window showing a disc built in the
// test, and a way to act on the modal dialog a command opens.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "disc/module1.h"
#include "main_window_fixture.h"
#include "support/catalogue_checker.h"
#include "support/image_builder.h"
#include "support/ui/when_modal.h"

namespace commandstest {

// Runs `act` on the modal dialog once it is shown (the command waits in
// exec(), perhaps after long work, so this keeps looking until it shows).
inline void WhenModal(std::function<void(QWidget*)> act) { testsupport::WhenModal(std::move(act)); }

// Types `text` into the open cell editor of `view` and ends the edit with `key`.
inline void WhenEditing(QTreeWidget* view, const QString& text, Qt::Key key) {
    QTimer::singleShot(0, [=] {
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        if (!editor) {
            WhenEditing(view, text, key);
            return;
        }
        editor->setText(text);
        QTest::keyClick(editor, key);
    });
}

inline testsupport::ByteReader Live() {
    return [](std::int64_t o) { return Module1::DiscImg->Data(o); };
}

inline QStringList Names(const QTreeWidget* list) {
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
    return names;
}

}  // namespace commandstest
