#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Alert panels: a message, an informative text and one or two buttons, the first being the default. The core shows
// alerts through a presenter that the interface installs (QMessageBox); without one, the alert goes to the log.
//
// Test seam: `setNextAnswer` answers the next alert without showing it, and `shownAlerts` records every alert.
class VLAlert
{
public:
    enum class Style
    {
        Informational,
        Warning,
        Critical
    };
    enum Answer
    {
        // Closed without a button: the process is ending (see `dismissAll`). Callers take it as the answer that
        // changes nothing.
        Dismissed = -1,
        FirstButton = 1000,
        SecondButton = 1001
    };

    struct Request
    {
        Style style = Style::Warning;
        QString message;
        QString informativeText;
        QStringList buttons;              // first is the default
        QString detailedText = QString(); // long text the user may copy (shown folded away); empty for none
        // What the question is about, in a line or a few (what a delete removes), shown under the informative text;
        // empty for none.
        QString summary = QString();
    };

    using Presenter = std::function<int(const Request&)>;

    // Shows the alert and answers the button pressed (FirstButton when none could be shown).
    static int run(const Request& request);

    // For a process that is ending (a termination request while it refuses to start or while it quits): from now on
    // no alert waits for the user. Those that are up close, later ones are not shown; each answers Dismissed.
    static void dismissAll();

    // `dismisser` closes every alert the presenter has up, each of which then answers Dismissed.
    static void setPresenter(Presenter presenter, std::function<void()> dismisser = {});
    static void setNextAnswer(int answer);
    static const QList<Request>& shownAlerts();
    static void clearShownAlerts();
};

// The system beep. The interface installs QApplication::beep; tests count.
namespace VLBeep {
void beep();
void setHandler(std::function<void()> handler);
int count();
} // namespace VLBeep
