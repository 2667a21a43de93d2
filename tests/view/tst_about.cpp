#include "VLAboutView.h"
#include "VLAboutWindowController.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {
// The darkest grey (0 black, 255 white) in `rect` of `image`, in the view's own points.
int darkest(const QImage& image, const QRect& rect)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels(QPoint(int(rect.left() * ratio), int(rect.top() * ratio)), rect.size() * ratio);
    int result = 255;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            result = qMin(result, qGray(image.pixel(x, y)));
        }
    }
    return result;
}

QImage render(const VLAboutView& view, qreal ratio)
{
    QImage image(view.sizeHint() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::red); // anything the view leaves unpainted shows
    QPainter painter(&image);
    view.drawRect(painter, QRectF(QPointF(0, 0), view.sizeHint()));
    painter.end();
    const QString dir = qEnvironmentVariable("TARNWICK_RENDER_DIR");
    if (!dir.isEmpty()) {
        image.save(QDir(dir).filePath(u"about-%1x.png"_qs.arg(ratio)));
    }
    return image;
}
} // namespace

// The about box as the user sees it: the drawing at its places, and the window that shows it.
class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsEachElementInItsPlace_data();
    void drawsEachElementInItsPlace();
    void emptyNoticeLeavesItsLineEmpty();
    void tellsTheBuildAndWhatItLinks();
    void windowIsSharedCentredAndHidesOnClose();
};

void TestAbout::drawsEachElementInItsPlace_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
}

void TestAbout::drawsEachElementInItsPlace()
{
    QFETCH(qreal, ratio);
    VLAboutView view;
    const QImage image = render(view, ratio);
    const int white = 255;
    // Background: white everywhere the elements are not.
    QCOMPARE(darkest(image, QRect(0, 0, 480, 20)), white);
    QCOMPARE(darkest(image, QRect(0, 0, 20, 236)), white);
    QCOMPARE(darkest(image, QRect(0, 226, 480, 10)), white);
    QCOMPARE(darkest(image, QRect(150, 0, 30, 236)), white); // between the icon and the text
    // The icon fills its square.
    QVERIFY(darkest(image, QRect(20, 20, 128, 128)) < 200);
    QCOMPARE(darkest(image, QRect(20, 150, 128, 76)), white);
    // The name, black at 0.8 over white: its strokes reach about 51.
    QVERIFY(darkest(image, QRect(180, 30, 160, 34)) < 80);
    QCOMPARE(darkest(image, QRect(180, 0, 300, 30)), white); // its top-left corner is (180, 30)
    // Version and notice, black at 0.4: strokes of about 153, never darker.
    const int version = darkest(image, QRect(184, 70, 280, 16));
    QVERIFY2(version >= 145 && version < 200, qPrintable(QString::number(version)));
    QCOMPARE(darkest(image, QRect(184, 64, 280, 6)), white);
    const int notice = darkest(image, QRect(184, 100, 280, 14));
    QVERIFY2(notice >= 145 && notice < 220, qPrintable(QString::number(notice)));
    // The credits wrap inside (184, 120, 280 × 100).
    QVERIFY(darkest(image, QRect(184, 120, 280, 14)) < 220);
    QVERIFY(darkest(image, QRect(184, 134, 280, 14)) < 220); // a second line
    QCOMPARE(darkest(image, QRect(465, 0, 15, 236)), white);
}

void TestAbout::emptyNoticeLeavesItsLineEmpty()
{
    VLAboutView view;
    view.setCopyrightInfo(QString());
    const QImage image = render(view, 1.0);
    QCOMPARE(darkest(image, QRect(184, 98, 280, 20)), 255);
    QVERIFY(darkest(image, QRect(180, 30, 160, 34)) < 80);
    QVERIFY(darkest(image, QRect(184, 70, 280, 16)) < 200);
    QVERIFY(darkest(image, QRect(184, 120, 280, 14)) < 220);
}

void TestAbout::tellsTheBuildAndWhatItLinks()
{
    QCOMPARE(VLAboutView::applicationVersion(), QStringLiteral(PROJECT_VERSION));
    QVERIFY(!VLAboutView::defaultCopyrightInfo().isEmpty());
    const QString credits = VLAboutView::defaultCredits();
    for (const QString& part : QStringList{u"Qt "_qs + QString::fromLatin1(qVersion()), u"LGPL"_qs, u"ICU"_qs,
                                           u"Unicode License"_qs, u"libXss"_qs, u"MIT/X11"_qs}) {
        QVERIFY2(credits.contains(part), qPrintable(part));
    }
}

void TestAbout::windowIsSharedCentredAndHidesOnClose()
{
    VLAboutWindowController* controller = VLAboutWindowController::sharedAboutController();
    QCOMPARE(VLAboutWindowController::sharedAboutController(), controller);
    QWidget* window = controller->window();
    QVERIFY(!window->isVisible());
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);

    controller->showAboutWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->size(), QSize(480, 236));
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    QCOMPARE(window->geometry().center(), screenCentre);

    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QCOMPARE(lastWindowClosed.count(), 0); // the about box never quits the application

    // Moved away and shown again: centred again, the same window.
    window->move(0, 0);
    controller->showAboutWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(controller->window(), window);
    QCOMPARE(window->geometry().center(), screenCentre);
    const QString dir = qEnvironmentVariable("TARNWICK_RENDER_DIR");
    if (!dir.isEmpty()) {
        window->grab().save(QDir(dir).filePath(u"about-window.png"_qs));
    }
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
