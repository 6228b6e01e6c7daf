// A page set-up as text, so that a view window can keep it as its PageSetup
// string: the page size, orientation and margins of a QPageLayout.
#pragma once

#include <QPageLayout>
#include <QString>
#include <optional>

namespace viewer::ui {

// "pagesetup 1;<size id or custom WxH in points>;<portrait|landscape>;<left>,<top>,<right>,<bottom> pt"
QString PageSetupString(const QPageLayout& layout);
// The layout a string of PageSetupString() describes; nothing for any other text.
std::optional<QPageLayout> PageLayoutFromString(const QString& text);

}  // namespace viewer::ui
