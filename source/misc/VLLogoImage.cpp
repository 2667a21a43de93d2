/*
 * Reads, writes and removes the invoice logo. Files and bytes in memory both end in the one decode
 * function, so the same limits apply to either, and loading goes the same way but drops the reason
 * of a failure. Writing and removing answer an empty string on success and a message for the user
 * otherwise.
 */
#include "VLLogoImage.h"

#include "KRUtility.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace {
// The context must stay the class name, under which the translations of these texts are looked up.
QString tr(const char* text)
{
    return QCoreApplication::translate("VLLogoImage", text);
}
} // namespace

std::optional<QString> VLLogoImage::path()
{
    const std::optional<QString> folder = KRUtility::applicationSupportFolder();
    if (!folder) {
        return std::nullopt;
    }
    return QDir(*folder).filePath(QStringLiteral("logo.tiff"));
}

VLLogoImage::Decoded VLLogoImage::decode(QIODevice* device)
{
    Decoded decoded;
    QImageReader reader(device);
    reader.setAllocationLimit(kAllocationLimitMB);
    // Turns the image as its orientation data asks, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The sides are widened before multiplying: 100000 by 100000 is 10,000,000,000, too much for a
    // 32-bit int. An image whose size is not known beforehand passes on to the reader, where the
    // allocation limit holds.
    if (size.isValid() && qint64(size.width()) * qint64(size.height()) > kMaxPixels) {
        decoded.tooLarge = true;
        decoded.error = tr("The image is %1 \u00D7 %2 pixels; a logo may have at most %3 million pixels.")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(kMaxPixels / 1'000'000);
        return decoded;
    }
    decoded.image = reader.read();
    // A failed read leaves a null image, so callers can test the image alone and use the error
    // only for display.
    if (decoded.image.isNull()) {
        decoded.error = reader.errorString();
    }
    return decoded;
}

VLLogoImage::Decoded VLLogoImage::decodeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Decoded decoded;
        decoded.error = file.errorString();
        return decoded;
    }
    return decode(&file);
}

VLLogoImage::Decoded VLLogoImage::decodeData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer);
}

QImage VLLogoImage::load(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return QImage();
    }
    // A file that does not decode gives the same null image as a missing one.
    return decodeFile(path).image;
}

QImage VLLogoImage::load()
{
    const std::optional<QString> file = path();
    return file ? load(*file) : QImage();
}

QString VLLogoImage::write(const QImage& image, const QString& path)
{
    if (image.isNull()) {
        return tr("There is no image to write.");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // The user's own letterhead, kept like the job data beside it: readable by the user only, whatever the umask and
    // whatever the replaced file allowed.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return file.errorString();
    }
    // The format is named here, so the file is TIFF whatever the suffix of `path`.
    QImageWriter writer(&file, "tiff");
    if (!writer.write(image)) {
        // Gives up the partly written temporary file and leaves the old logo in place.
        file.cancelWriting();
        return writer.errorString();
    }
    // Only this step replaces the old file; a failure before it leaves the old logo as it was.
    if (!file.commit()) {
        return file.errorString();
    }
    return QString();
}

QString VLLogoImage::remove(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.remove()) {
        return QString();
    }
    return file.errorString();
}
