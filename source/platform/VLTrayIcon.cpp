#include "VLTrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
QString timerTitle(bool running)
{
    return running ? QStringLiteral("Stop Timer") : QStringLiteral("Start Timer");
}
} // namespace

VLTrayIcon::VLTrayIcon(QObject* parent)
    : QObject(parent)
    , m_toolTip(toolTipFor({}, {}, {}))
    // A menu without a parent widget: it belongs to no window, and this object deletes it.
    , m_menu(new QMenu)
    , m_toggleTimerAction(m_menu->addAction(timerTitle(false)))
    , m_showWindowAction(m_menu->addAction(QStringLiteral("Show Tarnwick")))
{
    connect(m_toggleTimerAction, &QAction::triggered, this, &VLTrayIcon::toggleTimerRequested);
    connect(m_showWindowAction, &QAction::triggered, this, &VLTrayIcon::showWindowRequested);

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_menu);
    m_trayIcon->setToolTip(m_toolTip);
    // A plain click on the icon brings the window forward, as in most trays; the menu is the context click.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            Q_EMIT showWindowRequested();
        }
    });
}

VLTrayIcon::~VLTrayIcon()
{
    // The tray icon refers to the menu: it goes first.
    delete m_trayIcon;
    m_trayIcon = nullptr;
    delete m_menu;
}

void VLTrayIcon::setIcon(const QImage& image)
{
    m_image = image;
    if (!m_trayIcon) {
        return;
    }
    m_trayIcon->setIcon(QIcon(QPixmap::fromImage(image)));
    // Shown once it has a picture: an item without one would appear blank in the tray.
    if (!m_trayIcon->isVisible() && !image.isNull()) {
        m_trayIcon->show();
    }
}

QString VLTrayIcon::toolTipFor(const QString& job, const QString& task, const QString& time)
{
    if (job.isEmpty()) {
        return QStringLiteral("Tarnwick");
    }
    QStringList parts{job};
    if (!task.isEmpty()) {
        parts.append(task);
    }
    if (!time.isEmpty()) {
        parts.append(time);
    }
    return parts.join(QStringLiteral(" \u2014 "));
}

void VLTrayIcon::setToolTipText(const QString& job, const QString& task, const QString& time)
{
    const QString text = toolTipFor(job, task, time);
    if (text == m_toolTip) {
        return;
    }
    m_toolTip = text;
    if (m_trayIcon) {
        m_trayIcon->setToolTip(text);
    }
}

void VLTrayIcon::setTimerRunning(bool running)
{
    m_toggleTimerAction->setText(timerTitle(running));
}

void VLTrayIcon::applyDockIcon(const QImage& image, QWidget* window, VLTrayIcon* tray)
{
    if (image.isNull()) {
        return;
    }
    applyDockIcon(QIcon(QPixmap::fromImage(image)), image, window, tray);
}

void VLTrayIcon::applyDockIcon(const QIcon& windowIcon, const QImage& trayImage, QWidget* window, VLTrayIcon* tray)
{
    if (windowIcon.isNull() || trayImage.isNull()) {
        return;
    }
    QApplication::setWindowIcon(windowIcon);
    if (window) {
        window->setWindowIcon(windowIcon);
    }
    if (tray) {
        tray->setIcon(trayImage);
    }
}
