/*
 * Turns a picture's name and pixel ratio into a premultiplied QImage and keeps it in a
 * process-wide hash. A request looks in that hash first, then in the batch a worker thread is
 * drawing, and draws on the spot only when neither has the key. The hash has no lock, so it
 * belongs to the thread that asks for pictures; the worker writes only to its batch's own map,
 * under a mutex, and the asking thread copies finished pictures across.
 */
#include "VLImages.h"

#include "VLLog.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// The ratio is compared exactly, so the same name at 1.0 and at 1.25 makes two entries, each drawn
// at its own size.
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

// An SVG wins over a PNG of the same name. With neither, the null image is cached by the callers
// like any other, so a second request for that key does not search again.
QImage render(const QString& name, qreal ratio)
{
    const QString svgPath = pathFor(name, "svg");
    if (QFile::exists(svgPath)) {
        QSvgRenderer renderer(svgPath);
        const QSize logical = renderer.defaultSize();
        // An SVG of 20 by 10 at ratio 2 gets 40 by 20 pixels; the ratio set after painting makes
        // it count as 20 by 10 logical pixels.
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

namespace {
using Cache = QHash<CacheKey, QImage>;

Cache& cache()
{
    static Cache images;
    return images;
}

// The pictures being drawn on a thread of their own, in order; each is handed over as soon as it is drawn.
struct Prefetch
{
    // Complete before the worker starts and unchanged afterwards, so `named` reads it without the
    // lock.
    QSet<CacheKey> keys;
    std::mutex mutex;
    std::condition_variable drawn;
    Cache images; // under `mutex`
    qsizetype taken = 0;
    std::thread worker;

    // Destroying a std::thread that is still joinable terminates the program, and the worker holds
    // a plain pointer to this object, so it must end first.
    ~Prefetch()
    {
        if (worker.joinable()) {
            worker.join();
        }
    }
};

std::unique_ptr<Prefetch>& pendingPrefetch()
{
    static std::unique_ptr<Prefetch> pending;
    return pending;
}
} // namespace

void VLImages::prefetch(const QList<std::pair<QString, qreal>>& pictures)
{
    // One batch at a time: a second one waits for the first to be taken in.
    takePrefetched();
    auto batch = std::make_unique<Prefetch>();
    QList<CacheKey> keys;
    for (const auto& [name, ratio] : pictures) {
        const CacheKey key{name, ratio};
        if (!cache().contains(key) && !batch->keys.contains(key)) {
            batch->keys.insert(key);
            keys.append(key);
        }
    }
    if (keys.isEmpty()) {
        return;
    }
    // An image painted on a thread of its own is a plain QImage: nothing of the window system is touched.
    batch->worker = std::thread([state = batch.get(), keys] {
        for (const CacheKey& key : keys) {
            // Drawn before the lock is taken, so a caller fetching an earlier picture is not held
            // up by this one.
            QImage image = render(key.name, key.ratio);
            const std::lock_guard lock(state->mutex);
            state->images.insert(key, std::move(image));
            state->drawn.notify_all();
        }
    });
    pendingPrefetch() = std::move(batch);
}

void VLImages::takePrefetched()
{
    std::unique_ptr<Prefetch>& pending = pendingPrefetch();
    if (!pending) {
        return;
    }
    if (pending->worker.joinable()) {
        pending->worker.join();
    }
    // The join has ended the worker's writes, so the map can be read without the mutex.
    for (auto it = pending->images.cbegin(); it != pending->images.cend(); ++it) {
        cache().insert(it.key(), it.value());
    }
    pending.reset();
}

QImage VLImages::named(const QString& name, qreal devicePixelRatio)
{
    const CacheKey key{name, devicePixelRatio};
    auto it = cache().constFind(key);
    if (it != cache().constEnd()) {
        return *it;
    }
    if (Prefetch* pending = pendingPrefetch().get(); pending && pending->keys.contains(key)) {
        QImage image;
        {
            std::unique_lock lock(pending->mutex);
            // The condition is tested before sleeping, so a picture already drawn is taken at
            // once. A missing file still leaves a null entry, which ends the wait.
            pending->drawn.wait(lock, [&] { return pending->images.contains(key); });
            image = pending->images.value(key);
        }
        cache().insert(key, image);
        // The thread ends with its last picture: once all are taken in, it is let go.
        if (++pending->taken == pending->keys.size()) {
            takePrefetched();
        }
        return image;
    }
    return *cache().insert(key, render(name, devicePixelRatio));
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
