#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// An X server of the test's own: Xvfb picks a free display number (-displayfd) and says which, so that tests running
// in parallel never share one. Stopped when the object goes.
class VLXvfb
{
public:
    VLXvfb() = default;
    ~VLXvfb();
    VLXvfb(const VLXvfb&) = delete;
    VLXvfb& operator=(const VLXvfb&) = delete;

    static bool available();
    // Starts the server with `extraArguments` (e.g. "-extension", "MIT-SCREEN-SAVER" to leave one out); false with
    // `error()` set when it does not come up.
    bool start(const QStringList& extraArguments = {}, const QString& screen = QStringLiteral("640x480x24"));
    // The DISPLAY value, e.g. ":17".
    QString display() const { return m_display; }
    QString error() const { return m_error; }
    // Runs xdotool on this display and answers what it printed, trimmed (waits up to 10 s).
    QString xdotool(const QStringList& arguments) const;

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};
