/*
 * Saves and restores splitter states in an INI file below the user's generic configuration folder,
 * one key per name. Loading and storing go through the same path and key helpers, so a change to
 * either helper loses sight of layouts stored earlier. A null splitter is ignored by both.
 */
#include "VellmarkSplitView.h"

#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

namespace {
QString layoutPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tarnwick/VellmarkKit.conf");
}

QString keyFor(const QString& name)
{
    return QStringLiteral("SplitViewLayouts/") + name;
}
} // namespace

void VellmarkSplitView::loadLayoutWithName(QSplitter* splitView, const QString& name)
{
    if (!splitView) {
        return;
    }
    const QByteArray state = QSettings(layoutPath(), QSettings::IniFormat).value(keyFor(name)).toByteArray();
    if (!state.isEmpty()) {
        splitView->restoreState(state);
    }
}

void VellmarkSplitView::storeLayoutWithName(QSplitter* splitView, const QString& name)
{
    if (!splitView) {
        return;
    }
    QSettings settings(layoutPath(), QSettings::IniFormat);
    settings.setValue(keyFor(name), splitView->saveState());
    settings.sync();
}
