#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Draws the application icon as the desktop shows it: the plain "tarnwick" picture, or, while the timer runs, that
// picture with the badge in its upper right part and the timed task's hours and minutes on a lozenge across its lower
// part, each as its setting asks. A pure function of its inputs (QtGui only, no window needed): the caller decides
// when to redraw and where the picture goes (see VLTrayIcon::applyDockIcon).
//
// Every position is a fixed point of the 128-point icon in its own y-up space; only the horizontal centring of the
// time follows the icon's width. The result has the icon's size times the device pixel ratio, and that ratio set.
class VLDockIconRenderer
{
public:
    struct Input
    {
        bool timing = false;
        bool showBadge = false;
        bool showTimeStamp = false;
        // The timed task's time; none when the timed job has no task at its selected row, and then no time is drawn.
        std::optional<double> seconds;
        qreal devicePixelRatio = 1.0;
    };

    VLDockIconRenderer() = delete;

    static QImage render(const Input& input);
    // The icon drawn afresh at each size a title bar, task bar or switcher asks for (16 to 256 pixels, `iconSizes`),
    // the badge's time at each size's own pixels rather than scaled down from one picture; the input's device pixel
    // ratio is not used.
    static QIcon renderIcon(const Input& input);
    static const QList<int>& iconSizes();
    // The pictures (name and pixel ratio) that `render` and `renderIcon` draw for an icon without badge or time at
    // ratio 1, for a caller that has them drawn ahead (VLImages::prefetch).
    static QList<std::pair<QString, qreal>> restingPictures();

    // The time as the icon shows it: h:mm or hh:mm from the capped time code ("99:99" beyond the cap).
    static QString badgeText(double seconds);
    // "Arial Bold" at 34 points when Arial is installed, the bold system font at 34 points otherwise.
    static QFont badgeFont();
    // The badge font for a text on an icon of the width given: at 34 points whenever the lozenge (the text and its
    // two 12-point caps) fits the icon, as it always does in Arial; a wider fallback font is made just small enough
    // that the lozenge keeps its rounded ends inside the icon instead of being cut off at its edges.
    static QFont badgeFontFor(const QString& text, qreal iconWidth);
    // Black at alpha 0.9.
    static QColor badgeTextColor();
};
