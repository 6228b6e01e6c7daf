/*
 * Writes a QPageLayout as a single line of text and rebuilds a layout from such a line. Sizes and
 * margins are handled in points in both directions, and a shared leading tag must match exactly.
 * Reading gives a layout only when every field parses, so a damaged string yields nothing rather
 * than a half-filled layout.
 */
#include "viewer/ui/page_setup_text.h"

#include <QPageSize>
#include <QSizeF>
#include <QStringList>

namespace viewer::ui {
namespace {
constexpr char kTag[] = "pagesetup 1";
}

QString PageSetupString(const QPageLayout& layout) {
    const QPageSize size = layout.pageSize();
    QString sizeText;
    // A custom size has no id that could restore it, so its dimensions are written instead. A
    // custom 300 by 500 point page in portrait with 36 point margins becomes "pagesetup 1;custom
    // 300x500;portrait;36,36,36,36 pt".
    if (size.id() == QPageSize::Custom) {
        const QSizeF points = size.size(QPageSize::Point);
        sizeText = QStringLiteral("custom %1x%2").arg(points.width()).arg(points.height());
    } else {
        sizeText = QString::number(static_cast<int>(size.id()));
    }
    const QMarginsF m = layout.margins(QPageLayout::Point);
    return QStringLiteral("%1;%2;%3;%4,%5,%6,%7 pt")
        .arg(QLatin1String(kTag), sizeText,
             layout.orientation() == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
        .arg(m.left())
        .arg(m.top())
        .arg(m.right())
        .arg(m.bottom());
}

std::optional<QPageLayout> PageLayoutFromString(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(';'));
    // An empty string splits into one part, so a window without a page set-up leaves here.
    if (parts.size() != 4 || parts[0] != QLatin1String(kTag)) return std::nullopt;

    QPageSize size;
    if (parts[1].startsWith(QLatin1String("custom "))) {
        const QStringList wh = parts[1].mid(7).split(QLatin1Char('x'));
        bool okW = false, okH = false;
        // value() gives an empty string for a missing part, which fails to convert; "custom 300"
        // is therefore refused without reading past the list.
        const double w = wh.value(0).toDouble(&okW), h = wh.value(1).toDouble(&okH);
        if (wh.size() != 2 || !okW || !okH || w <= 0 || h <= 0) return std::nullopt;
        size = QPageSize(QSizeF(w, h), QPageSize::Point);
    } else {
        bool ok = false;
        const int id = parts[1].toInt(&ok);
        // Custom is refused as a bare id because no dimensions come with it.
        if (!ok || id < 0 || id >= static_cast<int>(QPageSize::LastPageSize) || id == QPageSize::Custom)
            return std::nullopt;
        size = QPageSize(static_cast<QPageSize::PageSizeId>(id));
    }
    QPageLayout::Orientation orientation;
    if (parts[2] == QLatin1String("portrait"))
        orientation = QPageLayout::Portrait;
    else if (parts[2] == QLatin1String("landscape"))
        orientation = QPageLayout::Landscape;
    else
        return std::nullopt;

    QString marginText = parts[3];
    if (!marginText.endsWith(QLatin1String(" pt"))) return std::nullopt;
    marginText.chop(3);
    const QStringList m = marginText.split(QLatin1Char(','));
    if (m.size() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m[i].toDouble(&ok);
        if (!ok || v[i] < 0) return std::nullopt;
    }
    QPageLayout layout(size, orientation, QMarginsF(v[0], v[1], v[2], v[3]), QPageLayout::Point);
    if (!layout.isValid()) return std::nullopt;
    return layout;
}

}  // namespace viewer::ui
