#include "VLReportFonts.h"
#include "VLBuildFlavour.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <optional>

namespace {
// The reference the pass measures on: fonts without hinting, so that advances scale linearly from the design and
// a line measured here has the same length on a 1200-dpi PDF page as on the screen.
QFont referenceFont(QFont font, int pixelSize, bool bold)
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// A named face when it is installed: the exact family, or the family of its first word pair at the face's weight
// (fontconfig names faces "Helvetica Neue" with a weight rather than "Helvetica Neue Light").
std::optional<QFont> installedFace(const QString& face, const QString& family, QFont::Weight weight)
{
    if (QFontDatabase::hasFamily(face)) {
        return QFont(face);
    }
    if (QFontDatabase::hasFamily(family)) {
        QFont font(family);
        font.setWeight(weight);
        return font;
    }
    return std::nullopt;
}
} // namespace

VLReportFonts VLReportFonts::fromFamilies(const QFont& title, const QFont& body, const QFont& bold)
{
    VLReportFonts fonts;
    fonts.title = title;
    fonts.body = body;
    fonts.bold = bold;
    fonts.figure = body;
    fonts.boldFigure = bold;
    fonts.lineHeight = QFontMetricsF(body).lineSpacing();
    return fonts;
}

VLReportFonts VLReportFonts::fallback(const QFont& system)
{
    return fromFamilies(referenceFont(system, 32, false), referenceFont(system, 10, false),
                        referenceFont(system, 10, true));
}

VLReportFonts VLReportFonts::current()
{
    if constexpr (kSecondBuild) {
        // The named faces as they are: where one is not installed, the font system's own substitute stands in.
        return fromFamilies(referenceFont(QFont(QStringLiteral("Helvetica Neue UltraLight")), 36, false),
                            referenceFont(QFont(QStringLiteral("Helvetica Neue Light")), 10, false),
                            referenceFont(QFont(QStringLiteral("Helvetica Neue Bold")), 10, true));
    }
    const QFont system = QGuiApplication::font();
    const QString family = QStringLiteral("Helvetica Neue");
    const std::optional<QFont> title =
        installedFace(QStringLiteral("Helvetica Neue UltraLight"), family, QFont::ExtraLight);
    const std::optional<QFont> body = installedFace(QStringLiteral("Helvetica Neue Light"), family, QFont::Light);
    const std::optional<QFont> bold = installedFace(QStringLiteral("Helvetica Neue Bold"), family, QFont::Bold);
    return fromFamilies(title ? referenceFont(*title, 36, false) : referenceFont(system, 32, false),
                        body ? referenceFont(*body, 10, false) : referenceFont(system, 10, false),
                        bold ? referenceFont(*bold, 10, true) : referenceFont(system, 10, true));
}
