#pragma once

#include <QObject>

#include <memory>

class QWidget;
class VLAboutView;

// The about box: one window for the whole program, made on first use and kept; closing it hides it, and every
// `showAboutWindow` centres it on the screen again and brings it to the front with the keyboard focus.
class VLAboutWindowController : public QObject
{
    Q_OBJECT

public:
    // The shared instance, made on the first call (a QApplication must exist); it goes with the application.
    static VLAboutWindowController* sharedAboutController();

    void showAboutWindow();
    QWidget* window() const { return m_window.get(); }
    VLAboutView* aboutView() const { return m_view; }

private:
    VLAboutWindowController();
    ~VLAboutWindowController() override;

    std::unique_ptr<QWidget> m_window;
    VLAboutView* m_view = nullptr;
};
