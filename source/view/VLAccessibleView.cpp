/*
 * Answers assistive technology on behalf of views that draw their own content. Qt calls the
 * registered factory for an object it needs an interface for; a widget that is also a
 * VLAccessibleView gets an Interface, which holds no texts and forwards the role and text queries
 * to the view.
 */
#include "VLAccessibleView.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {
class Interface : public QAccessibleWidget
{
public:
    Interface(QWidget* widget, const VLAccessibleView* view)
        : QAccessibleWidget(widget, view->accessibleRole())
        , m_view(view)
    {}

    QAccessible::Role role() const override { return m_view->accessibleRole(); }

    QString text(QAccessible::Text kind) const override
    {
        const QString own = m_view->accessibleText(kind);
        // Only a null string falls back: an empty but non-null one is passed on as the view's own
        // answer.
        return own.isNull() ? QAccessibleWidget::text(kind) : own;
    }

private:
    const VLAccessibleView* m_view;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    // QObject and VLAccessibleView are unrelated bases, so only a dynamic cast can get from one to
    // the other.
    const auto* view = dynamic_cast<const VLAccessibleView*>(object);
    return view ? new Interface(static_cast<QWidget*>(object), view) : nullptr;
}
} // namespace

void VLAccessibleView::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void VLAccessibleView::notifyNameChanged(QWidget* view)
{
    if (!view || !QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent event(view, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
