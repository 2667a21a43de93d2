#include "KRTitleBoxView.h"

#include "KRUtility.h"
#include "VLImages.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLTask.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace {
const QColor& textColour()
{
    static const QColor colour = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
    return colour;
}

// Widths are whole points, cut toward zero, so that the centring and the scroll period are whole too.
int textWidth(const QFontMetricsF& metrics, const QString& text)
{
    return int(metrics.horizontalAdvance(text));
}
} // namespace

KRTitleBoxView::KRTitleBoxView(QWidget* parent)
    : QWidget(parent)
    , m_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
    m_font.setPixelSize(11);
    m_nameLayout.setTextFormat(Qt::PlainText);
    m_nameLayout.setPerformanceHint(QStaticText::AggressiveCaching);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_timer.setInterval(kScrollInterval);
    connect(&m_timer, &QTimer::timeout, this, &KRTitleBoxView::updateScrollPosition);
    VLAccessibleView::installFactory();
}

QString KRTitleBoxView::accessibleText(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name: {
        const QString name = nameText();
        return name.isEmpty() ? tr("No job selected") : name;
    }
    case QAccessible::Description:
        return totalText();
    default:
        return QString();
    }
}

void KRTitleBoxView::setJobs(VLJobs* jobs)
{
    m_jobs = jobs;
    update();
}

VLJobViewItem* KRTitleBoxView::shownItem() const
{
    if (!m_jobs) {
        return nullptr;
    }
    if (VLJob* job = m_jobs->activeJob()) {
        return job;
    }
    if (VLJob* job = m_jobs->currentJob()) {
        return job;
    }
    return m_jobs->currentJobGroup();
}

QString KRTitleBoxView::nameText() const
{
    const VLJobViewItem* item = shownItem();
    if (!item) {
        return {};
    }
    if (item->isJob()) {
        // A selected index past the end of the tasks (a task removed under it) names the job alone.
        const VLTask* task = static_cast<const VLJob*>(item)->selectedTaskObject();
        if (task) {
            return QStringLiteral("%1 - %2").arg(item->displayName(), task->VL_TASK_DESCRIPTION());
        }
    }
    return item->displayName();
}

QString KRTitleBoxView::totalText() const
{
    const VLJobViewItem* item = shownItem();
    if (!item) {
        return {};
    }
    const quint32 seconds = KRUtility::wholeSeconds(KRUtility::roundToWholeSecond(item->totalTime(false)));
    return QStringLiteral("Total Time: %1").arg(KRUtility::fullTimeFromSeconds(seconds, true));
}

void KRTitleBoxView::updateScrollPosition()
{
    m_currentScroll -= 1;
    if (m_currentScroll < 0) {
        m_currentScroll = m_maxScroll;
    }
    // Only the name's line moves; the background under it is redrawn with it, the total stays as it is.
    update(QRect(kClipInset, 0, std::max(0, width() - 2 * kClipInset), int(toTop(kNameLineY, 0)) + 1));
}

QSize KRTitleBoxView::sizeHint() const
{
    return {400, kHeight};
}

QSize KRTitleBoxView::minimumSizeHint() const
{
    return {2 * kCapWidth, kHeight};
}

void KRTitleBoxView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawRect(painter);
    // Whoever changes what the strip shows asks for a paint; that is when a new name is told.
    const QString name = accessibleText(QAccessible::Name);
    if (name != m_accessibleName) {
        m_accessibleName = name;
        VLAccessibleView::notifyNameChanged(this);
    }
}

void KRTitleBoxView::drawRect(QPainter& painter)
{
    const int w = width();
    const qreal ratio = devicePixelRatioF();

    // Background: the two caps at their natural size and the centre stretched between them.
    const QImage left = VLImages::named(QStringLiteral("titleLeft"), ratio);
    const QImage centre = VLImages::named(QStringLiteral("titleCenter"), ratio);
    const QImage right = VLImages::named(QStringLiteral("titleRight"), ratio);
    painter.drawImage(QPointF(0, toTop(0, kHeight)), left);
    if (w > 2 * kCapWidth) {
        painter.drawImage(QRectF(kCapWidth, toTop(0, kHeight), w - 2 * kCapWidth, kHeight), centre);
    }
    painter.drawImage(QPointF(w - kCapWidth, toTop(0, kHeight)), right);

    const VLJobViewItem* item = shownItem();
    if (!item) {
        const QSize logo = VLImages::naturalSize(QStringLiteral("vellmarkicon"));
        painter.drawImage(QPointF((w - logo.width()) / 2, toTop(8, logo.height())),
                          VLImages::named(QStringLiteral("vellmarkicon"), ratio));
        return;
    }

    const int clipWidth = std::max(0, w - 2 * kClipInset);
    painter.setClipRect(QRect(kClipInset, 0, clipWidth, height()), Qt::IntersectClip);
    painter.setFont(m_font);
    painter.setPen(textColour());

    const QString name = nameText();
    const QString total = totalText();
    const QFontMetricsF metrics(m_font);
    const int nameW = textWidth(metrics, name);
    const int totalW = textWidth(metrics, total);
    m_maxScroll = nameW + kScrollGap;

    // "At (x, y)" is the bottom-left corner of the text's box, whose height is the font's ascent plus descent.
    const qreal boxHeight = metrics.ascent() + metrics.descent();
    const qreal totalTop = toTop(kTotalLineY, boxHeight);
    painter.drawText(QPointF((w - totalW) / 2, totalTop + metrics.ascent()), total);

    if (m_nameLayout.text() != name) {
        m_nameLayout.setText(name);
        m_nameLayout.prepare(QTransform(), m_font);
    }
    const qreal nameTop = toTop(kNameLineY, boxHeight);
    if (nameW > clipWidth) {
        if (!m_hasScrollTimer) {
            m_currentScroll = m_maxScroll + kClipInset;
            startScrollTimer();
        }
        painter.drawStaticText(QPointF(m_currentScroll, nameTop), m_nameLayout);
        painter.drawStaticText(QPointF(m_currentScroll - m_maxScroll, nameTop), m_nameLayout);
    } else {
        discardScrollTimer();
        painter.drawStaticText(QPointF((w - nameW) / 2, nameTop), m_nameLayout);
    }
}

void KRTitleBoxView::startScrollTimer()
{
    m_hasScrollTimer = true;
    // A paint while hidden (a grab, a render into an image) decides that the name scrolls, but the steps wait for
    // the strip to come on screen.
    if (m_onScreen) {
        m_timer.start();
    }
}

void KRTitleBoxView::discardScrollTimer()
{
    m_hasScrollTimer = false;
    m_timer.stop();
}

void KRTitleBoxView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_onScreen = true;
    if (m_hasScrollTimer) {
        m_timer.start();
    }
}

void KRTitleBoxView::hideEvent(QHideEvent* event)
{
    // Also sent, spontaneously, when the window is minimised: nothing would see the steps.
    m_onScreen = false;
    m_timer.stop();
    QWidget::hideEvent(event);
}
