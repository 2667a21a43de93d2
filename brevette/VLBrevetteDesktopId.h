#pragma once

#include <QString>

// Brevette's desktop ID: the name of its .desktop file and of its icon in the icon theme, and its Wayland app ID. The
// desktop matches windows, notifications and launchers to the program by it.
inline QString brevetteDesktopId()
{
    return QStringLiteral("app.tarnwick.Brevette");
}
