// render-icon: draws an SVG icon as a square PNG of the given size, for the hicolor theme's fixed-size folders. Run at
// build time, so the PNGs always match the SVG they come from and none is kept in the sources.
//
//   render-icon INPUT.svg OUTPUT.png SIZE

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {
int fail(const QString& message)
{
    const QByteArray line = (QStringLiteral("render-icon: ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return 1;
}
} // namespace

int main(int argc, char* argv[])
{
    // A build machine has no display; the renderer needs none, only the font database a GUI application brings.
    // Qt's general notes about the session (no runtime folder on a build machine) would clutter every build; the
    // SVG reader's own warnings are of another category and still show.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.warning=false");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        return fail(QStringLiteral("usage: render-icon INPUT.svg OUTPUT.png SIZE"));
    }
    bool sizeOk = false;
    const int size = arguments.at(3).toInt(&sizeOk);
    if (!sizeOk || size < 1 || size > 4096) {
        return fail(QStringLiteral("bad size \"%1\"").arg(arguments.at(3)));
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        return fail(QStringLiteral("cannot read the SVG %1").arg(arguments.at(1)));
    }

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A picture that is not square is centred and kept in proportion, as the icon theme expects.
        QSizeF drawn = renderer.viewBoxF().size();
        if (drawn.isEmpty()) {
            drawn = QSizeF(renderer.defaultSize());
        }
        drawn.scale(size, size, Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn));
    }
    // Written through a save file, so that an interrupted build never leaves half a PNG in place.
    QSaveFile output(arguments.at(2));
    if (!output.open(QIODevice::WriteOnly) || !image.convertToFormat(QImage::Format_ARGB32).save(&output, "PNG") ||
        !output.commit()) {
        return fail(QStringLiteral("cannot write %1: %2").arg(arguments.at(2), output.errorString()));
    }
    return 0;
}
