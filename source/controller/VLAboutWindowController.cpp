#include "VLAboutWindowController.h"

#include "VLAboutView.h"
#include "VLCloseKeys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {
VLAboutWindowController*& sharedInstance()
{
    static VLAboutWindowController* instance = nullptr;
    return instance;
}
} // namespace

VLAboutWindowController* VLAboutWindowController::sharedAboutController()
{
    VLAboutWindowController*& instance = sharedInstance();
    if (!instance) {
        instance = new VLAboutWindowController;
        // Windows must go while the application still stands: post routines run as it begins to go.
        qAddPostRoutine([] {
            delete sharedInstance();
            sharedInstance() = nullptr;
        });
    }
    return instance;
}

VLAboutWindowController::VLAboutWindowController()
    : m_window(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint))
{
    m_window->setWindowTitle(tr("About Tarnwick"));
    m_window->setObjectName(QStringLiteral("AboutWindow"));
    // Closing the about box hides it; it never decides whether the application quits.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new VLAboutView(m_window.get());
    layout->addWidget(m_view);
    m_window->setFixedSize(m_view->sizeHint());
    VLCloseKeys::install(m_window.get());
}

VLAboutWindowController::~VLAboutWindowController() = default;

void VLAboutWindowController::showAboutWindow()
{
    QScreen* screen = nullptr;
    if (QWidget* active = QApplication::activeWindow()) {
        screen = active->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        // Where the window system lets clients place windows (X11); a Wayland compositor places it itself. The
        // content is centred: the frame's size is known only once the window was shown, and would move it between
        // the first showing and the next.
        QRect content(QPoint(0, 0), m_window->size());
        content.moveCenter(screen->availableGeometry().center());
        m_window->setGeometry(content);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
