#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QIODevice;

// The invoice logo: the file "logo.tiff" in the application's data folder, which the preferences write and the
// invoice pages draw. Images come from outside (a file dropped from anywhere), so every decoding is bounded: an image
// of more than `kMaxPixels` pixels is refused from its declared size before any pixel is decoded, and the decoder's
// allocations are capped at `kAllocationLimitMB` for formats that declare no size up front.
class VLLogoImage
{
public:
    VLLogoImage() = delete;

    static constexpr qint64 kMaxPixels = 40'000'000; // 160 MB at 32 bits per pixel
    static constexpr int kAllocationLimitMB = 256;

    // "logo.tiff" in the data folder; nothing without a data folder (its lookup has told the user).
    static std::optional<QString> path();

    struct Decoded
    {
        QImage image;  // null when refused
        QString error; // why, for the user
        bool tooLarge = false;
    };
    static Decoded decode(QIODevice* device);
    static Decoded decodeFile(const QString& path);
    static Decoded decodeData(const QByteArray& data);

    // The logo the invoices use now: the file, when it exists and decodes; else a null image.
    static QImage load();
    static QImage load(const QString& path);

    // Writes the image's TIFF encoding through a temporary file that then replaces `path`, so the file is either the
    // old logo or the whole new one. Answers the reason of a failure, or an empty string.
    static QString write(const QImage& image, const QString& path);
    // Removes the file; a file that is already gone is no failure.
    static QString remove(const QString& path);
};
