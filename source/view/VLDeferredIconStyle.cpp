/*
 * Hands out standard icons whose making by the base style is put off. standardIcon wraps each
 * request in an engine and returns at once; the first paint, pixmap or size query on that engine
 * asks the base style and keeps the answer for later calls.
 */
#include "VLDeferredIconStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace {
// Stands for the base style's icon and makes it on first use; what it answers then is that icon's.
class DeferredIconEngine : public QIconEngine
{
public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : m_style(style)
        , m_which(which)
        , m_direction(direction)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asked before anything is drawn (a button's size hint): answered without making the icon.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("VLDeferredIconEngine"); }
    // A copy takes along an icon already made; one taken earlier asks the style for itself.
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredIconEngine(m_style, m_which, m_direction);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon& icon()
    {
        // The optional tells "not asked yet" from "asked and got an empty icon", so an empty
        // answer is kept too.
        if (!m_icon) {
            QStyleOption option;
            option.direction = m_direction;
            m_icon = m_style ? m_style->standardIcon(m_which, &option) : QIcon();
        }
        return *m_icon;
    }

    // An icon can outlive the style: the pointer then turns null, and icon() settles on an empty
    // QIcon.
    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    Qt::LayoutDirection m_direction;
    std::optional<QIcon> m_icon;
};
} // namespace

VLDeferredIconStyle::VLDeferredIconStyle(QStyle* style)
    : QProxyStyle(style)
{}

QIcon VLDeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                        const QWidget* widget) const
{
    // Settled now, since the option and the widget may be gone by the time the icon is made.
    const Qt::LayoutDirection direction =
        option ? option->direction : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection());
    // QIcon takes ownership of the engine.
    return QIcon(new DeferredIconEngine(baseStyle(), standardIcon, direction));
}
