#include "VLAboutView.h"

#include "VLImages.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>

#include <unicode/uversion.h>

#ifndef TARNWICK_VERSION
#error "TARNWICK_VERSION comes from the build's project version"
#endif
#ifndef TARNWICK_COPYRIGHT
#error "TARNWICK_COPYRIGHT comes from the build"
#endif

namespace {
// Logical pixels from the view's top left, y down; the points are the top-left corners of their
// text, not baselines.
const QRectF iconRect(20, 20, 128, 128);
const QPointF namePoint(180, 30);
const QPointF versionPoint(184, 70);
const QPointF copyrightPoint(184, 100);
const QRectF creditsRect(184, 120, 280, 100);

// The system font at a size in logical pixels. QFont takes whole pixels only; a size such as 11.5 is set as the
// point size that gives those pixels on the device painted on.
QFont systemFont(qreal pixelSize, bool bold, const QPaintDevice* device)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Whole sizes, and calls without a usable device resolution, take the pixel path, where a
    // fraction is rounded.
    if (qFuzzyCompare(pixelSize, qreal(qRound(pixelSize))) || !device || device->logicalDpiY() <= 0) {
        font.setPixelSize(qRound(pixelSize));
    } else {
        // A point is 1/72 inch, so 11.5 pixels at 96 dpi become 11.5 * 72 / 96 = 8.625 points.
        font.setPointSizeF(pixelSize * 72.0 / device->logicalDpiY());
    }
    font.setBold(bold);
    return font;
}

void drawText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font, qreal alpha)
{
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0, 0, 0, float(alpha)));
    // The oversized box keeps the text from being cut off at its edge; the single-line flag turns
    // line breaks into spaces.
    painter.drawText(QRectF(topLeft, QSizeF(10000, 10000)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}
} // namespace

VLAboutView::VLAboutView(QWidget* parent)
    : QWidget(parent)
    , m_copyrightInfo(defaultCopyrightInfo())
    , m_credits(defaultCredits())
{
    // Qt no longer clears the background before a paint, so drawRect has to fill the dirty area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    VLAccessibleView::installFactory();
}

QString VLAboutView::applicationVersion()
{
    return QStringLiteral(TARNWICK_VERSION);
}

QString VLAboutView::defaultCopyrightInfo()
{
    return QStringLiteral(TARNWICK_COPYRIGHT);
}

QString VLAboutView::defaultCredits()
{
    UVersionInfo icu;
    u_getVersion(icu);
    char icuText[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(icu, icuText);
    // Both values go into one arg call, so a percent sign in the first could not be taken for the
    // second's marker.
    return tr("Tarnwick is built with Qt %1 (GNU LGPL 3.0), ICU %2 (Unicode License) and libXss (MIT/X11 License). "
              "Their licence texts come with the installed libraries.")
        .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(icuText));
}

QString VLAboutView::accessibleText(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return QStringLiteral("Tarnwick ") + tr("version %1").arg(applicationVersion());
    case QAccessible::Description:
        // Trimming drops the line break left over when either text is empty.
        return QStringList{m_copyrightInfo, m_credits}.join(u'\n').trimmed();
    default:
        return QString();
    }
}

void VLAboutView::setCopyrightInfo(const QString& text)
{
    m_copyrightInfo = text;
    update();
}

void VLAboutView::setCredits(const QString& text)
{
    m_credits = text;
    update();
}

QFont VLAboutView::productNameFont()
{
    QFont font;
    // Asking for a missing family would silently give a substitute, so both the family and its
    // bold style are checked before the system font is chosen instead.
    if (QFontDatabase::families().contains(QStringLiteral("Arial")) &&
        QFontDatabase::styles(QStringLiteral("Arial")).contains(QStringLiteral("Bold"))) {
        font = QFont(QStringLiteral("Arial"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font.setPixelSize(28);
    font.setBold(true);
    return font;
}

QSize VLAboutView::sizeHint() const
{
    return {480, 236};
}

void VLAboutView::drawRect(QPainter& painter, const QRectF& dirty) const
{
    // The painter belongs to the caller, so its font, pen and render hints are restored at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(dirty, Qt::white);

    // The artwork is drawn top-down already: it stands upright without a flip.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawImage(iconRect, VLImages::named(QStringLiteral("tarnwick"), ratio));

    drawText(painter, namePoint, QStringLiteral("Tarnwick"), productNameFont(), 0.8);
    drawText(painter, versionPoint, tr("version %1").arg(applicationVersion()),
             systemFont(11.5, true, painter.device()), 0.4);
    if (!m_copyrightInfo.isEmpty()) {
        drawText(painter, copyrightPoint, m_copyrightInfo, systemFont(9.5, false, painter.device()), 0.4);
    }
    // Unlike the other texts, the credits wrap within their rectangle's 280 pixels.
    painter.setFont(systemFont(9.5, false, painter.device()));
    painter.setPen(QColor::fromRgbF(0, 0, 0, 0.4f));
    painter.drawText(creditsRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_credits);
    painter.restore();
}

void VLAboutView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawRect(painter, event->rect());
}
