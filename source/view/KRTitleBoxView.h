#pragma once

#include "VLAccessibleView.h"

#include <QFont>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

class VLJobs;
class VLJobViewItem;

// The strip above the lists that names what the user works on: on its upper line the timed job (or, with no timer
// running, the current job, else the current group) with the description of the job's selected task, on its lower
// line the item's total time. With nothing to show it carries the logo. It keeps no model: every paint reads the
// job tree controller afresh, so whoever changes what it shows only calls update().
//
// A name wider than the strip scrolls left like a ticker, one point per scroll step, two copies following each other
// at the name's width plus 40 points. The scroll timer exists only while the name is too wide, and it never runs while
// the strip is hidden (or its window minimised): it pauses on hide and resumes, in place, on show.
//
// A screen reader reads it as a label: the name line as its name, the total as its description; a new name is
// announced, the total's ticking is not.
//
// Drawing is laid out with the origin at the bottom left (y up), converted once in toTop().
class KRTitleBoxView : public QWidget, public VLAccessibleView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 46;         // the height of the background pieces
    static constexpr int kCapWidth = 16;       // "titleLeft" and "titleRight"
    static constexpr int kClipInset = 3;       // the text is clipped this far inside the left and right edges
    static constexpr int kScrollGap = 40;      // between the end of one copy of the name and the start of the next
    static constexpr int kScrollInterval = 80; // ms between scroll steps
    static constexpr int kTotalLineY = 8;      // bottom of the total's text box (y up)
    static constexpr int kNameLineY = 24;      // bottom of the name's text box (y up)

    explicit KRTitleBoxView(QWidget* parent = nullptr);

    // Not owned; the owner clears it (or destroys the view) before the controller goes. nullptr shows the logo.
    void setJobs(VLJobs* jobs);
    VLJobs* jobs() const { return m_jobs; }

    // The active job, else the current job, else the current group; nullptr when there is none.
    VLJobViewItem* shownItem() const;
    // "Name - Task" for a job with a selected task, else the item's name; empty without an item.
    QString nameText() const;
    // "Total Time: HH:MM:SS" of the item's total, rounded to the nearest second; empty without an item.
    QString totalText() const;

    // The scroll timer's action: the name moves one point left, wrapping to `maxScroll` below 0; asks for a redraw of
    // the name's line only.
    void updateScrollPosition();

    // True from the paint that found the name too wide until the paint that finds it fits.
    bool hasScrollTimer() const { return m_hasScrollTimer; }
    // True while the scroll timer actually fires: it has one and the strip is on screen.
    bool isScrollTimerRunning() const { return m_timer.isActive(); }
    int maxScroll() const { return m_maxScroll; }
    int currentScroll() const { return m_currentScroll; }

    // The text font: the system font at 11 points.
    const QFont& textFont() const { return m_font; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleText(QAccessible::Text kind) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void drawRect(QPainter& painter);
    void startScrollTimer();
    void discardScrollTimer();
    // The top edge, in widget coordinates, of a box of height h whose bottom edge is at y (y up).
    qreal toTop(qreal y, qreal h) const { return height() - y - h; }

    VLJobs* m_jobs = nullptr;
    QTimer m_timer;
    bool m_hasScrollTimer = false;
    bool m_onScreen = false;
    int m_maxScroll = 0;
    int m_currentScroll = 0;
    QFont m_font;
    // The name as last laid out, so that the scroll steps do not shape the same text again.
    QStaticText m_nameLayout;
    // The name a screen reader was last told of.
    QString m_accessibleName;
};
