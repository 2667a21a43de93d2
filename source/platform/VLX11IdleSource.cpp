#include "VLX11IdleSource.h"

// The X headers define macros (None, Bool, Status, …) that clash with Qt's: they come last and nothing of Qt after.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

std::unique_ptr<VLX11IdleSource> VLX11IdleSource::open(const QString& displayName, QString* whyNot)
{
    auto fail = [whyNot](const QString& reason) {
        if (whyNot) {
            *whyNot = reason;
        }
        return std::unique_ptr<VLX11IdleSource>();
    };
    if (displayName.isEmpty()) {
        return fail(QStringLiteral("no X display is set"));
    }
    Display* display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display) {
        return fail(QStringLiteral("cannot open the X display ") + displayName);
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase) ||
        !XScreenSaverQueryVersion(display, &major, &minor)) {
        XCloseDisplay(display);
        return fail(QStringLiteral("the X display ") + displayName +
                    QStringLiteral(" has no MIT-SCREEN-SAVER extension"));
    }
    return std::unique_ptr<VLX11IdleSource>(new VLX11IdleSource(display));
}

VLX11IdleSource::~VLX11IdleSource()
{
    XCloseDisplay(m_display);
}

quint64 VLX11IdleSource::idleMilliseconds()
{
    // The extension's own allocator only mallocs this structure; one on the stack spares the heap at every check.
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info)) {
        return 0;
    }
    return quint64(info.idle);
}
