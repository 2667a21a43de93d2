/*
 * Collects the closing keys in one action owned by the window, whose trigger runs close(), so a
 * closeEvent can still refuse.
 */
#include "VLCloseKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

void VLCloseKeys::install(QWidget* window)
{
    auto* close = new QAction(window);
    close->setObjectName(QStringLiteral("closeWindowKeys"));
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close)) {
        // The platform's list may already hold Ctrl+W, which must not be entered twice.
        if (!keys.contains(key)) {
            keys.append(key);
        }
    }
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
}
