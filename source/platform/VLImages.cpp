#include "VLImages.h"

#include "VLLog.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {
struct CacheKey
{
    QString name;
    qreal ratio;
    bool operator==(const CacheKey& other) const { return name == other.name && ratio == other.ratio; }
};

size_t qHash(const CacheKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.ratio);
}

QString pathFor(const QString& name, const char* extension)
{
    return QStringLiteral(":/images/") + name + QLatin1Char('.') + QLatin1String(extension);
}

QImage render(const QString& name, qreal ratio)
{
    const QString svgPath = pathFor(name, "svg");
    if (QFile::exists(svgPath)) {
        QSvgRenderer renderer(svgPath);
        const QSize logical = renderer.defaultSize();
        QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        image.setDevicePixelRatio(ratio);
        return image;
    }
    const QString pngPath = pathFor(name, "png");
    if (QFile::exists(pngPath)) {
        QImage image(pngPath);
        if (!qFuzzyCompare(ratio, 1.0)) {
            image = image.scaled(image.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        image.setDevicePixelRatio(ratio);
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    VLLog::write(QStringLiteral("No image named \"%1\"").arg(name));
    return {};
}
} // namespace

QImage VLImages::named(const QString& name, qreal devicePixelRatio)
{
    static QHash<CacheKey, QImage> cache;
    const CacheKey key{name, devicePixelRatio};
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        it = cache.insert(key, render(name, devicePixelRatio));
    }
    return *it;
}

QPixmap VLImages::pixmap(const QString& name, qreal devicePixelRatio)
{
    return QPixmap::fromImage(named(name, devicePixelRatio));
}

QSize VLImages::naturalSize(const QString& name)
{
    const QImage image = named(name, 1.0);
    return image.size();
}

bool VLImages::exists(const QString& name)
{
    return QFile::exists(pathFor(name, "svg")) || QFile::exists(pathFor(name, "png"));
}
