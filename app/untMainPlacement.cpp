// Where the window was: its place, size and state, the tree column's width
// and the open categories, kept from one run to the next.
#include "app/untMain.h"

#include "app/WindowPlacement.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"

#include <QApplication>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QWidget>

namespace {
// The program's own values; one that is not text reads as absent.
QString stored(const QString& name)
{
    return SettingOrDefault(name, QString());
}

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    return areas;
}

QRect primaryArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
} // namespace

void TfrmMain::setupPlacement()
{
    const QRect primary = primaryArea();
    const std::optional<QRect> saved = ParseGeometry(stored(WindowGeometrySetting));
    const QList<QRect> areas = availableAreas();
    if (saved && IsOnScreen(*saved, areas)) {
        // Where it was; shrunk and moved in only when the screen it is on
        // got smaller than the window since.
        QRect area = primary;
        for (const QRect& a : areas)
            if (IsOnScreen(*saved, {a})) { area = a; break; }
        const bool fits = saved->width() <= area.width() && saved->height() <= area.height();
        setGeometry(fits ? *saved : FitOnto(*saved, area));
    } else {
        // First start, or a place on a screen that is gone: centred on the
        // main screen, the remembered size kept where it fits.
        const QSize size = saved ? FitOnto(*saved, primary).size() : FirstStartSize(primary.size());
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, primary));
    }
    if (stored(WindowMaximizedSetting) == u"1") setWindowState(windowState() | Qt::WindowMaximized);

    bool ok = false;
    const int treeWidth = stored(TreeColumnWidthSetting).toInt(&ok);
    if (ok && treeWidth > 0) {
        // The splitter gives the tree column this width and the rest to the
        // right side (the column does not stretch); a maximised window is
        // wider than its normal size, so the bound is the screen's.
        const int widest = qMax(width(), primary.width()) - 100;
        const int column = qMax(qMin(treeWidth, widest), pnlLeft->minimumSizeHint().width());
        Splitter1->setSizes({column, qMax(width() - column, 100)});
    }

    ExpandNodes(trvMain, ParseIdList(stored(ExpandedCategoriesSetting)));
}

void TfrmMain::SavePlacement()
{
    // A window that never showed (started for the desktop's search) has no
    // place worth keeping.
    if (!m_shown) return;
    try {
        WriteSetting(SettingsKey, WindowGeometrySetting, GeometryText(normalGeometry()));
        WriteSetting(SettingsKey, WindowMaximizedSetting, isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
        WriteSetting(SettingsKey, TreeColumnWidthSetting, QString::number(Splitter1->sizes().value(0)));
        WriteSetting(SettingsKey, ExpandedCategoriesSetting, IdListText(ExpandedNodeIds(trvMain)));
    } catch (const ESettingsError& e) {
        // Losing the window's place is no reason to keep it open.
        qWarning("The window's place could not be kept: %s", e.what());
    }
}
