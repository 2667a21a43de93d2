// The drawn application icon: the plain picture, the badge and the running time on its lozenge, probed pixel by
// pixel against the icon's fixed points. Each case is also written to dockicon-png/ beside the test for a look.

#include "VLDockIconRenderer.h"
#include "VLImages.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
using Input = VLDockIconRenderer::Input;

constexpr int kIcon = 128;

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("#%1").arg(c, 8, 16, QLatin1Char('0'));
}

// Pixels of a band of rows (in points, y down) that differ from the plain icon.
int differingPixels(const QImage& image, const QImage& plain, qreal scale, int top, int bottom)
{
    int count = 0;
    for (int y = int(top * scale); y < int(bottom * scale); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

void save(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral("dockicon-png"));
    image.save(QStringLiteral("dockicon-png/%1.png").arg(name));
}

// Where the time must be, from the rule alone: the text's width in its font, centred, caps of 12 beside it.
struct TimeGeometry
{
    QFont font;
    int textWidth;
    qreal x;
};

TimeGeometry geometryFor(const QString& text)
{
    const QFont font = VLDockIconRenderer::badgeFontFor(text, kIcon);
    const int w = int(QFontMetricsF(font).horizontalAdvance(text));
    return {font, w, (kIcon - w) / 2.0};
}
} // namespace

class TestDockIconRenderer : public QObject
{
    Q_OBJECT

private:
    QImage m_lozenge;

    // The picture's pieces at the scale given: caps and middle filled from the lozenge picture, the icon untouched
    // just outside them, the text dark, inside the lozenge and centred on the icon.
    void checkTime(const QImage& image, const QImage& plain, qreal s, const QString& text)
    {
        const TimeGeometry g = geometryFor(text);
        const int midY = int(83 * s); // the lozenge spans y 59 to 107 (y down)
        const QRgb capFill = m_lozenge.pixel(4, 24);

        const int leftInside = int((g.x - 12 + 4) * s);
        const int rightInside = int((g.x + g.textWidth + 12 - 4) * s);
        QVERIFY2(near(image.pixel(leftInside, midY), capFill, 10), qPrintable(describe(image.pixel(leftInside, midY))));
        QVERIFY2(near(image.pixel(rightInside, midY), capFill, 10),
                 qPrintable(describe(image.pixel(rightInside, midY))));
        // The straight middle above the glyphs, at the centre of the icon.
        const QRgb middleFill = m_lozenge.pixel(17, 6);
        QVERIFY2(near(image.pixel(int(64 * s), int(65 * s)), middleFill, 10),
                 qPrintable(describe(image.pixel(int(64 * s), int(65 * s)))));

        // The whole lozenge inside the icon; just outside the caps, and above and below it, the plain icon.
        QVERIFY(g.x - 12 >= 0 && g.x + g.textWidth + 12 <= kIcon);
        for (const QPoint& p :
             {QPoint(int((g.x - 12 - 2) * s), midY), QPoint(int((g.x + g.textWidth + 12 + 2) * s), midY),
              QPoint(int(64 * s), int(57 * s)), QPoint(int(64 * s), int(109 * s))}) {
            if (!image.rect().contains(p)) {
                continue;
            }
            QVERIFY2(image.pixel(p) == plain.pixel(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }

        // The text: dark pixels only between the caps, their extent centred on the icon and about the text's width.
        int minX = std::numeric_limits<int>::max();
        int maxX = -1;
        int minY = std::numeric_limits<int>::max();
        int maxY = -1;
        for (int y = int(59 * s); y < int(107 * s); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (qAlpha(c) > 230 && qRed(c) + qGreen(c) + qBlue(c) < 200 && plain.pixel(x, y) != c) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
        QVERIFY2(maxX >= 0, "no text drawn");
        QVERIFY2(minX >= (g.x - 1) * s && maxX <= (g.x + g.textWidth + 1) * s,
                 qPrintable(QStringLiteral("text spans %1..%2").arg(minX).arg(maxX)));
        QVERIFY2(std::abs((minX + maxX) / 2.0 - 64 * s) <= 3 * s,
                 qPrintable(QStringLiteral("text spans %1..%2").arg(minX).arg(maxX)));
        QVERIFY(maxX - minX >= (g.textWidth - 8) * s);
        // Glyphs sit on the baseline of a line box whose bottom is 4 points above the lozenge's bottom.
        const QFontMetricsF metrics(g.font);
        const qreal baseline = kIcon - 25 - metrics.descent();
        QVERIFY2(std::abs(maxY - baseline * s) <= 2 * s, qPrintable(QStringLiteral("bottom of glyphs %1").arg(maxY)));
        QVERIFY(minY > 59 * s && maxY < 107 * s);
    }

    static void checkBadge(const QImage& image, const QImage& plain, qreal s, bool expected)
    {
        // The badge picture spans x 76 to 120 and y 14 to 58 (y down); its disc is red below the white mark.
        const QPoint disc(int(98 * s), int(50 * s));
        if (expected) {
            const QRgb c = image.pixel(disc);
            QVERIFY2(qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110, qPrintable(describe(c)));
            QVERIFY(differingPixels(image, plain, s, 14, 59) > 0);
        } else {
            QCOMPARE(differingPixels(image, plain, s, 0, 59), 0);
        }
        // Nothing of the badge outside its picture.
        for (const QPoint& p :
             {QPoint(int(74 * s), int(36 * s)), QPoint(int(122 * s), int(36 * s)), QPoint(int(98 * s), int(12 * s))}) {
            QVERIFY(image.pixel(p) == plain.pixel(p));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_lozenge = VLImages::named(QStringLiteral("timeBadgeBg"));
        QCOMPARE(m_lozenge.size(), QSize(35, 48));
        QCOMPARE(VLImages::naturalSize(QStringLiteral("tarnwick")), QSize(kIcon, kIcon));
        // The badge stays inside the icon from its corner at (76, 70), y up.
        const QSize badge = VLImages::naturalSize(QStringLiteral("badge"));
        QVERIFY(76 + badge.width() <= kIcon && 70 + badge.height() <= kIcon);
    }

    // The resting icon's pictures, drawn ahead on a thread of their own, are the artwork at each of the icon's sizes
    // (each size asked for as its own picture, not one scaled), as if drawn when asked for.
    void restingPicturesDrawnAhead()
    {
        VLImages::prefetch(VLDockIconRenderer::restingPictures());
        const QIcon plain = VLDockIconRenderer::renderIcon(Input{false, true, true, 3725.0, 1.0});
        QSvgRenderer artwork(QStringLiteral(":/images/tarnwick.svg"));
        for (const int size : VLDockIconRenderer::iconSizes()) {
            QImage expected(QSize(size, size), QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            QPainter painter(&expected);
            artwork.render(&painter);
            painter.end();
            const QImage drawn = plain.pixmap(QSize(size, size), 1.0).toImage();
            QCOMPARE(drawn.convertToFormat(expected.format()), expected);
        }
        // Taken in: nothing is left to wait for.
        VLImages::takePrefetched();
    }

    // The timer button's pictures share one size, and the eight running frames are all different.
    void timerButtonArtwork()
    {
        const QSize size = VLImages::naturalSize(QStringLiteral("goButton"));
        QVERIFY(!size.isEmpty());
        QCOMPARE(VLImages::naturalSize(QStringLiteral("goButton_disabled")), size);
        QList<QImage> frames;
        for (int i = 1; i <= 8; ++i) {
            const QImage frame = VLImages::named(QStringLiteral("stop%1").arg(i));
            QCOMPARE(frame.size(), size);
            for (const QImage& earlier : std::as_const(frames)) {
                QVERIFY(frame != earlier);
            }
            frames.append(frame);
        }
    }

    void badgeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0:00");
        QTest::newRow("seconds are dropped, not rounded") << 59.9 << QStringLiteral("0:00");
        QTest::newRow("1 h 2 min 5 s") << 3725.0 << QStringLiteral("1:02");
        QTest::newRow("1 h 5 min") << 3900.0 << QStringLiteral("1:05");
        QTest::newRow("10 h keeps both digits") << 36000.0 << QStringLiteral("10:00");
        QTest::newRow("12 h 30 min") << 45000.0 << QStringLiteral("12:30");
        QTest::newRow("the cap itself") << 359999.0 << QStringLiteral("99:59");
        QTest::newRow("beyond the cap") << 360000.0 << QStringLiteral("99:99");
        QTest::newRow("far beyond") << 1e12 << QStringLiteral("99:99");
        QTest::newRow("negative") << -30.0 << QStringLiteral("0:00");
        QTest::newRow("not a number") << std::nan("") << QStringLiteral("0:00");
    }
    void badgeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(VLDockIconRenderer::badgeText(seconds), text);
    }

    void badgeFont()
    {
        const QFont font = VLDockIconRenderer::badgeFont();
        QCOMPARE(font.pixelSize(), 34);
        QVERIFY(font.bold());
        if (!QFontDatabase::hasFamily(QStringLiteral("Arial"))) {
            QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        } else {
            QCOMPARE(font.family(), QStringLiteral("Arial"));
        }
        QCOMPARE(VLDockIconRenderer::badgeTextColor(), QColor::fromRgbF(0, 0, 0, 0.9f));
    }

    // The 34-point badge font whenever the lozenge fits; otherwise the largest size at which it does.
    void badgeFontFitsTheIcon_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("iconWidth");
        for (const QString& text : {u"0:00"_qs, u"1:02"_qs, u"10:00"_qs, u"99:99"_qs}) {
            for (const qreal width : {128.0, 100.0, 256.0}) {
                // The tag is built as a QString: GCC at -O3 cannot prove a char pointer in a loop non-null for %s.
                QTest::newRow(qPrintable(u"%1 on %2"_qs.arg(text).arg(width))) << text << width;
            }
        }
    }
    void badgeFontFitsTheIcon()
    {
        QFETCH(QString, text);
        QFETCH(qreal, iconWidth);
        auto lozengeWidth = [&](const QFont& font) {
            return int(QFontMetricsF(font).horizontalAdvance(text)) + 24;
        };
        const QFont full = VLDockIconRenderer::badgeFont();
        const QFont fitted = VLDockIconRenderer::badgeFontFor(text, iconWidth);
        QCOMPARE(fitted.family(), full.family());
        QVERIFY(fitted.bold());
        if (lozengeWidth(full) <= iconWidth) {
            QCOMPARE(fitted.pixelSize(), 34);
        } else {
            QVERIFY(fitted.pixelSize() < 34);
            QVERIFY(lozengeWidth(fitted) <= iconWidth);
            QFont larger = fitted;
            larger.setPixelSize(fitted.pixelSize() + 1);
            QVERIFY(lozengeWidth(larger) > iconWidth);
        }
    }

    void render_data()
    {
        QTest::addColumn<bool>("timing");
        QTest::addColumn<bool>("showBadge");
        QTest::addColumn<bool>("showTimeStamp");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QString>("text"); // empty: no time drawn

        const std::optional<double> t = 3725.0;
        QTest::newRow("stopped, both on") << false << true << true << t << true << false << QString();
        QTest::newRow("stopped, both off") << false << false << false << t << true << false << QString();
        QTest::newRow("stopped, no task")
            << false << true << true << std::optional<double>() << true << false << QString();
        QTest::newRow("running, both off") << true << false << false << t << true << false << QString();
        QTest::newRow("badge only") << true << true << false << t << false << true << QString();
        QTest::newRow("time only, 3725 s") << true << false << true << t << false << false << QStringLiteral("1:02");
        QTest::newRow("time only, 36000 s")
            << true << false << true << std::optional<double>(36000) << false << false << QStringLiteral("10:00");
        QTest::newRow("time only, beyond the cap")
            << true << false << true << std::optional<double>(400000) << false << false << QStringLiteral("99:99");
        QTest::newRow("both, 3725 s") << true << true << true << t << false << true << QStringLiteral("1:02");
        QTest::newRow("time only, no task")
            << true << false << true << std::optional<double>() << false << false << QString();
        QTest::newRow("both, no task") << true << true << true << std::optional<double>() << false << true << QString();
    }
    void render()
    {
        QFETCH(bool, timing);
        QFETCH(bool, showBadge);
        QFETCH(bool, showTimeStamp);
        QFETCH(std::optional<double>, seconds);
        QFETCH(bool, plain);
        QFETCH(bool, badge);
        QFETCH(QString, text);

        const QImage image = VLDockIconRenderer::render(Input{timing, showBadge, showTimeStamp, seconds, 1.0});
        save(image, QString::fromLatin1(QTest::currentDataTag())
                        .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-")));
        const QImage reference = VLImages::named(QStringLiteral("tarnwick")).convertToFormat(image.format());
        QCOMPARE(image.size(), QSize(kIcon, kIcon));
        if (plain) {
            QCOMPARE(image, reference);
            return;
        }
        checkBadge(image, reference, 1, badge);
        if (QTest::currentTestFailed()) {
            return;
        }
        if (text.isEmpty()) {
            QCOMPARE(differingPixels(image, reference, 1, 59, kIcon), 0);
        } else {
            QCOMPARE(VLDockIconRenderer::badgeText(*seconds), text);
            checkTime(image, reference, 1, text);
        }
    }

    // A wider text gets a wider lozenge, still centred: the caps move out by the difference of the text widths.
    void lozengeFollowsTheText()
    {
        const QImage narrow = VLDockIconRenderer::render(Input{true, false, true, 3725.0, 1.0});
        const QImage wide = VLDockIconRenderer::render(Input{true, false, true, 36000.0, 1.0});
        const QImage plain = VLImages::named(QStringLiteral("tarnwick")).convertToFormat(narrow.format());
        auto leftEdge = [&](const QImage& image) {
            for (int x = 0; x < kIcon; ++x) {
                if (image.pixel(x, 83) != plain.pixel(x, 83)) {
                    return x;
                }
            }
            return -1;
        };
        const int narrowWidth = geometryFor(QStringLiteral("1:02")).textWidth;
        const int wideWidth = geometryFor(QStringLiteral("10:00")).textWidth;
        QVERIFY(wideWidth > narrowWidth);
        QVERIFY(leftEdge(wide) >= 0);
        QVERIFY(std::abs((leftEdge(narrow) - leftEdge(wide)) - (wideWidth - narrowWidth) / 2.0) <= 1.0);
    }

    void devicePixelRatioTwo()
    {
        const QImage image = VLDockIconRenderer::render(Input{true, true, true, 3725.0, 2.0});
        save(image, QStringLiteral("both-3725-dpr2"));
        QCOMPARE(image.size(), QSize(2 * kIcon, 2 * kIcon));
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.deviceIndependentSize(), QSizeF(kIcon, kIcon));
        const QImage plain = VLImages::named(QStringLiteral("tarnwick"), 2.0).convertToFormat(image.format());
        QCOMPARE(plain.size(), image.size());
        checkBadge(image, plain, 2, true);
        checkTime(image, plain, 2, QStringLiteral("1:02"));

        const QImage stopped = VLDockIconRenderer::render(Input{false, true, true, 3725.0, 2.0});
        QCOMPARE(stopped.size(), QSize(2 * kIcon, 2 * kIcon));
        QCOMPARE(stopped.convertToFormat(plain.format()), plain);
    }

    void iconInEverySize_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : VLDockIconRenderer::iconSizes()) {
            QTest::newRow(qPrintable(QString::number(size))) << size;
        }
    }

    // The window icon holds a picture of each size from 16 to 256, each drawn at that size: the timed one differs
    // from the plain one there (the badge and the time are on it), and the plain one is the artwork at that size.
    void iconInEverySize()
    {
        QFETCH(int, size);
        const QIcon timed = VLDockIconRenderer::renderIcon(Input{true, true, true, 3725.0, 1.0});
        const QIcon plain = VLDockIconRenderer::renderIcon(Input{false, true, true, 3725.0, 1.0});
        QVERIFY(timed.availableSizes().contains(QSize(size, size)));
        const QImage image = timed.pixmap(QSize(size, size), 1.0).toImage();
        save(image, QStringLiteral("icon-%1").arg(size));
        QCOMPARE(image.size(), QSize(size, size));
        const QImage stopped = plain.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(image.format());
        QCOMPARE(stopped.size(), QSize(size, size));
        QVERIFY(image != stopped);
        QImage artwork = VLImages::named(QStringLiteral("tarnwick"), size / 128.0).convertToFormat(image.format());
        artwork.setDevicePixelRatio(1.0);
        QCOMPARE(stopped, artwork);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestDockIconRenderer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dockiconrenderer.moc"
