#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The application's icon in the desktop's tray (a StatusNotifierItem through QSystemTrayIcon on Linux): the icon the
// dock icon renderer draws, a tooltip that names the running job, task and time, and a context menu to start or stop
// the timer and to bring the main window forward.
//
// Where the desktop has no tray (QSystemTrayIcon::isSystemTrayAvailable() false when this is made) nothing is shown:
// the setters only remember their values, and the window icon is the only place the picture goes. The menu exists
// either way, so that its actions can be reached and extended without a tray.
class VLTrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit VLTrayIcon(QObject* parent = nullptr);
    ~VLTrayIcon() override;

    // True when a tray was found and the icon is shown in it.
    bool isShownInTray() const { return m_trayIcon != nullptr; }

    void setIcon(const QImage& image);
    QImage icon() const { return m_image; }

    // "Job — task — time" while something is timed; "Tarnwick" when the job is empty. Empty parts are left out.
    void setToolTipText(const QString& job, const QString& task, const QString& time);
    QString toolTip() const { return m_toolTip; }
    static QString toolTipFor(const QString& job, const QString& task, const QString& time);

    // Retitles the timer item "Stop Timer" while running, "Start Timer" while stopped.
    void setTimerRunning(bool running);

    QMenu* menu() const { return m_menu; }
    QAction* toggleTimerAction() const { return m_toggleTimerAction; }
    QAction* showWindowAction() const { return m_showWindowAction; }

    // Puts a drawn icon everywhere the desktop shows the application: the application's and the window's icon and,
    // when there is one, the tray icon. Either pointer may be null.
    static void applyDockIcon(const QImage& image, QWidget* window, VLTrayIcon* tray);
    // The same with the application's and the window's icon given in several sizes (each drawn at its own size),
    // and `trayImage` for the tray, which takes one picture and scales it itself.
    static void applyDockIcon(const QIcon& windowIcon, const QImage& trayImage, QWidget* window, VLTrayIcon* tray);

Q_SIGNALS:
    void toggleTimerRequested();
    void showWindowRequested();

private:
    QImage m_image;
    QString m_toolTip;
    QMenu* m_menu;
    QAction* m_toggleTimerAction;
    QAction* m_showWindowAction;
    QSystemTrayIcon* m_trayIcon = nullptr;
};
