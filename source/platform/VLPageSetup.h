#pragma once

#include <QPageLayout>

// The application's one page setup: paper size, orientation and printable area, shared by every printout and by the
// invoice pages. It starts as the locale's usual paper (US Letter where US units are used, else A4), portrait, with
// an 18-point unprintable band on every side, and lives in memory for the run; Page Setup replaces it.
namespace VLPageSetup {
QPageLayout sharedPageLayout();
void setSharedPageLayout(const QPageLayout& layout);
// The layout the application starts with.
QPageLayout defaultPageLayout();
} // namespace VLPageSetup
