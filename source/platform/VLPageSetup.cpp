/*
 * Holds one page layout in memory, filled with the locale's default at the first read.
 */
#include "VLPageSetup.h"

#include <QLocale>
#include <QPageSize>

#include <optional>

namespace {
std::optional<QPageLayout>& shared()
{
    static std::optional<QPageLayout> layout;
    return layout;
}
} // namespace

QPageLayout VLPageSetup::defaultPageLayout()
{
    const QPageSize paper(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                     : QPageSize::A4);
    // At 72 points to the inch, each margin is a quarter of an inch.
    return QPageLayout(paper, QPageLayout::Portrait, QMarginsF(18, 18, 18, 18), QPageLayout::Point);
}

QPageLayout VLPageSetup::sharedPageLayout()
{
    if (!shared() || !shared()->isValid()) {
        shared() = defaultPageLayout();
    }
    return *shared();
}

void VLPageSetup::setSharedPageLayout(const QPageLayout& layout)
{
    // An invalid layout is ignored and the current one stays in force.
    if (layout.isValid()) {
        shared() = layout;
    }
}
