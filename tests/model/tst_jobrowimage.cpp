/*
 * Measures names with the row font and checks how VLJobRowImage::fitName makes them fit a given
 * room. The data rows give a name, a room and the expected kind of result. The test turns the room
 * into points and branches on the kind: unchanged, tightened by letter spacing, cut with an
 * ellipsis, or the ellipsis alone. Widths are measured again here, so a result is not judged by
 * its own numbers.
 */
#include "VLJobRowImage.h"

#include <QFontMetricsF>
#include <QTest>
#include <QTextBoundaryFinder>

#include <cmath>

// The job list's row images: fitting a name to its room.
class TestJobRowImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitName_data();
    void fitName();
};

void TestJobRowImage::fitName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("room"); // relative to the name's own width; < 0: absolute points
    QTest::addColumn<QString>("kind");
    QTest::newRow("fits") << u"Acme"_qs << 1.0 << u"unchanged"_qs;
    QTest::newRow("fits tightened") << u"Acme Corporation Ltd"_qs << 0.985 << u"tightened"_qs;
    QTest::newRow("cut") << u"Acme Corporation Limited"_qs << 0.5 << u"cut"_qs;
    QTest::newRow("only the ellipsis") << u"Acme"_qs << -5.0 << u"ellipsis"_qs;
    // The woman, joiner and laptop are five UTF-16 units but one grapheme, so a cut by code unit
    // could leave half an emoji.
    QTest::newRow("emoji at the cut") << u"ab\U0001F469\u200D\U0001F4BBcdefghijklmnopqrstuvwxyz"_qs << 0.25
                                      << u"cut"_qs;
    QTest::newRow("accent at the cut") << u"abcde\u0301\u0301fghijklmnopqrstuvwxyz"_qs << 0.3 << u"cut"_qs;
    QTest::newRow("1000 characters") << QString(1000, u'm') << 0.1 << u"cut"_qs;
}

void TestJobRowImage::fitName()
{
    QFETCH(QString, name);
    QFETCH(qreal, room);
    QFETCH(QString, kind);
    const QFont font = VLJobRowImage::rowFont(false);
    const QImage device(1, 1, QImage::Format_ARGB32);
    QImage probe = device;
    // Font metrics depend on the device's resolution: 3780 dots per metre is about 96 dpi,
    // whatever screen the test runs on.
    probe.setDotsPerMeterX(3780);
    probe.setDotsPerMeterY(3780);
    const auto width = [&probe](const QString& text, const QFont& f) {
        return QFontMetricsF(f, &probe).horizontalAdvance(text);
    };
    const qreal full = width(name, font);
    // For a full width of 60.4, a room of 1.0 gives 60 points, slightly less than the name, which
    // must still count as fitting. A room of -5.0 gives 5 points.
    const qreal points = room < 0 ? -room : std::floor(full * room);
    const VLJobRowImage::FittedName fitted = VLJobRowImage::fitName(name, font, points);
    if (kind == u"unchanged"_qs) {
        QCOMPARE(fitted.text, name);
        QCOMPARE(fitted.kerning, 0.0);
    } else if (kind == u"tightened"_qs) {
        QCOMPARE(fitted.text, name);
        QVERIFY(fitted.kerning < 0 && fitted.kerning >= -0.25);
        QFont tight = font;
        tight.setLetterSpacing(QFont::AbsoluteSpacing, fitted.kerning);
        QVERIFY(std::floor(width(name, tight)) <= points);
        // The least tightening: one step less does not fit.
        tight.setLetterSpacing(QFont::AbsoluteSpacing, fitted.kerning + 0.025);
        // At -0.05 this measures -0.025, which must be too wide. At -0.025 the step back leaves no
        // tightening, and the first condition skips the measurement.
        QVERIFY(fitted.kerning > -0.0125 - 0.025 || std::floor(width(name, tight)) > points);
    } else if (kind == u"ellipsis"_qs) {
        QCOMPARE(fitted.text, u"..."_qs);
    } else {
        QVERIFY(fitted.text.endsWith(u"..."_qs));
        const QString prefix = fitted.text.chopped(3);
        QVERIFY(name.startsWith(prefix));
        QCOMPARE(fitted.kerning, 0.0);
        QVERIFY(width(prefix, font) + width(u"..."_qs, font) <= points);
        // The cut falls between whole characters, and one more character would not fit.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
        finder.setPosition(prefix.size());
        QVERIFY(finder.isAtBoundary());
        const qsizetype next = finder.toNextBoundary();
        QVERIFY(width(name.left(next), font) + width(u"..."_qs, font) > points);
    }
}

QTEST_MAIN(TestJobRowImage)
#include "tst_jobrowimage.moc"
