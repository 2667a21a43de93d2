/*
 * Wraps a tree archive without tasks in a fixed header and a closing checksum, and gives it back
 * only when every check passes. Writing strips the tasks, encodes and renames a new file into
 * place; reading compares the stored identity with the job data file's present one before it
 * unarchives anything. The order of fields in encode and the offsets in decode must change
 * together.
 */
#include "VLJobDataOutline.h"

#include "VLJobDataStore.h"
#include "VLJobGroup.h"
#include "VLTreeSnapshot.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {
constexpr std::array<char, 8> kTag = {'T', 'W', 'K', 'O', 'U', 'T', 'L', 'N'};
// decode refuses any other number, so raising it with a change of layout makes outlines already on
// disk be ignored.
constexpr quint32 kVersion = 1;
// The tag, the version, the identity's five numbers and the archive's length; the checksum follows the archive.
constexpr qsizetype kHeaderBytes = 8 + 4 + 5 * 8 + 8;
constexpr qsizetype kChecksumBytes = 8;

// FNV-1a: the same on every machine and build, which a hash seeded per process or per processor is not.
quint64 checksumOf(QByteArrayView bytes)
{
    quint64 hash = 0xcbf29ce484222325ull;
    for (const char byte : bytes) {
        // The cast keeps a byte above 127 from being sign-extended where char is signed, which
        // would change the sum. The product wraps modulo 2^64 by design.
        hash = (hash ^ quint8(byte)) * 0x100000001b3ull;
    }
    return hash;
}

void append64(QByteArray& bytes, quint64 value)
{
    std::array<char, 8> part;
    qToLittleEndian(value, part.data());
    bytes.append(part.data(), qsizetype(part.size()));
}

quint64 read64(const char* at)
{
    // Reads from any address: the numbers start at offset 12, which is not a multiple of eight.
    return qFromLittleEndian<quint64>(at);
}

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened looks like an empty one, and decode refuses both as too short.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

std::optional<VLJobDataOutline::Identity> VLJobDataOutline::identityOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    Identity identity;
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
    // Widened before multiplying, so the product is computed in 64 bits; 2 s and 5 ns give
    // 2000000005.
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.statusChangedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

QByteArray VLJobDataOutline::encode(const Identity& of, QByteArrayView archive)
{
    QByteArray bytes;
    bytes.reserve(kHeaderBytes + archive.size() + kChecksumBytes);
    bytes.append(kTag.data(), qsizetype(kTag.size()));
    std::array<char, 4> version;
    qToLittleEndian(kVersion, version.data());
    bytes.append(version.data(), qsizetype(version.size()));
    append64(bytes, of.device);
    append64(bytes, of.inode);
    append64(bytes, quint64(of.size));
    append64(bytes, quint64(of.modifiedNs));
    append64(bytes, quint64(of.statusChangedNs));
    append64(bytes, quint64(archive.size()));
    bytes.append(archive);
    // Covers everything before it, header included, so a changed identity or length is noticed as
    // well as a changed archive.
    append64(bytes, checksumOf(bytes));
    return bytes;
}

std::optional<VLJobDataOutline::Decoded> VLJobDataOutline::decode(QByteArrayView bytes)
{
    // The size comes first, so that the reads of the header stay inside the bytes; the least
    // accepted is 60 + 8 = 68.
    if (bytes.size() < kHeaderBytes + kChecksumBytes || std::memcmp(bytes.data(), kTag.data(), kTag.size()) != 0 ||
        qFromLittleEndian<quint32>(bytes.data() + 8) != kVersion) {
        return std::nullopt;
    }
    const char* at = bytes.data() + 12;
    Decoded decoded;
    decoded.identity.device = read64(at);
    decoded.identity.inode = read64(at + 8);
    decoded.identity.size = qint64(read64(at + 16));
    decoded.identity.modifiedNs = qint64(read64(at + 24));
    decoded.identity.statusChangedNs = qint64(read64(at + 32));
    const quint64 length = read64(at + 40);
    // Must match exactly: 168 bytes allow only a length of 100. This also keeps the later cast to
    // a signed size in range.
    if (length != quint64(bytes.size() - kHeaderBytes - kChecksumBytes)) {
        return std::nullopt;
    }
    const qsizetype end = bytes.size() - kChecksumBytes;
    if (checksumOf(bytes.first(end)) != read64(bytes.data() + end)) {
        return std::nullopt;
    }
    // A real copy, because the view may be of a temporary, as it is when read calls this.
    decoded.archive = bytes.sliced(kHeaderBytes, qsizetype(length)).toByteArray();
    return decoded;
}

std::unique_ptr<VLJobGroup> VLJobDataOutline::read(const QString& folder)
{
    const QDir dir(folder);
    const std::optional<Identity> now = identityOf(dir.filePath(VLJobDataStore::mainFileName()));
    if (!now) {
        return nullptr;
    }
    const std::optional<Decoded> outline = decode(readWhole(dir.filePath(fileName())));
    if (!outline || outline->identity != *now) {
        return nullptr;
    }
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(outline->archive);
    if (!result || !result.root->isGroup()) {
        return nullptr;
    }
    // The cast relies on the isGroup check above; ownership passes to the caller.
    return std::unique_ptr<VLJobGroup>(static_cast<VLJobGroup*>(result.root.release()));
}

// `error` must not be null, since each failure writes through it.
bool VLJobDataOutline::write(const QString& folder, const Identity& of, const VLTreeSnapshot& tree, QString* error)
{
    const QDir dir(folder);
    const QString path = dir.filePath(fileName());
    QString encodeError;
    const QByteArray archive = tree.withoutTasks().encode(&encodeError);
    if (archive.isEmpty()) {
        *error = encodeError;
        QFile::remove(path);
        return false;
    }
    const QByteArray bytes = encode(of, archive);
    // An outline that already says the same is left alone, which saves the write.
    if (readWhole(path) == bytes) {
        return true;
    }
    // A fixed name for the new file: what a kill leaves of it is written over by the next outline.
    const QString fresh = path + QStringLiteral(".new");
    QFile file(fresh);
    // The flush brings out write errors here, while the file still has its temporary name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        file.close();
        QFile::remove(fresh);
        QFile::remove(path);
        return false;
    }
    file.close();
    // The rename replaces the old outline in one step, so a reader finds either the old one or the
    // new one, not a half-written file.
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(fresh);
        QFile::remove(path);
        return false;
    }
    return true;
}
