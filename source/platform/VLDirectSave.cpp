#include "VLDirectSave.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {
bool hasControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}
} // namespace

std::variant<VLDirectSave::Destination, VLDirectSave::Answer> VLDirectSave::destinationOf(QByteArrayView uri,
                                                                                          QStringView hostName)
{
    // Receivers write the URI as text; some end it with a NUL or a line break.
    QByteArray text = uri.toByteArray();
    while (!text.isEmpty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) {
        text.chop(1);
    }
    if (text.isEmpty()) {
        return Answer::Error;
    }
    if (std::any_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; })) {
        return Answer::Error;
    }
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(u"file", Qt::CaseInsensitive) != 0) {
        // Not a file this program can write: the receiver may still take the archive as a file of ours.
        return Answer::Failure;
    }
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0 &&
        host.compare(hostName, Qt::CaseInsensitive) != 0) {
        return Answer::Failure;
    }
    if (url.hasQuery() || url.hasFragment()) {
        // A file name with "?" or "#" comes encoded; unencoded, the receiver's URI does not say which file it means.
        return Answer::Error;
    }
    // Judged segment by segment as the receiver encoded it: an encoded "/" must not add a folder of its own.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    if (!encodedPath.startsWith(u'/')) {
        return Answer::Failure;
    }
    QStringList folders;
    QString fileName;
    const QStringList segments = encodedPath.mid(1).split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(segments[i].toLatin1());
        const QString segment = QFile::decodeName(bytes);
        if (bytes.contains('/') || hasControlCharacter(segment) || segment == u"." || segment == u"..") {
            return Answer::Error;
        }
        if (i + 1 == segments.size()) {
            fileName = segment;
        } else if (!segment.isEmpty()) {
            folders.append(segment);
        }
    }
    if (fileName.isEmpty()) {
        return Answer::Error;
    }
    const QString folder = u'/' + folders.join(u'/');
    if (!QFileInfo(folder).isDir()) {
        return Answer::Failure;
    }
    return Destination{folder, fileName};
}
