#pragma once

#include "VLPerson.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Reads the people of vCard text (versions 2.1, 3.0 and 4.0): folded lines, quoted-printable values with their
// CHARSET, base64 values, the value escapes, UTF-8 with or without a byte-order mark and UTF-16 with one (either
// byte order), and the properties N, FN, ORG and ADR (with TYPE=work, a bare WORK,
// TYPE=pref, a bare PREF and PREF=n). Everything else on a card, photos above all, is passed over without being kept.
//
// The text is outside input. The reader is fed in chunks and keeps at most one line of a property it uses (capped),
// never the value of one it skips, so its memory does not grow with the file; lines it cannot read are counted and
// skipped; a card left open at the end still counts. At most `kMaxPeople` cards and `kMaxStoredChars` characters of
// kept text are read; the rest of a larger file is left unread and `truncated` says so.
class VLVCardReader
{
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    static constexpr qsizetype kMaxFieldChars = 1024;
    static constexpr int kMaxAddressesPerPerson = 64;
    static constexpr int kMaxPeople = 200000;
    static constexpr qsizetype kMaxStoredChars = 32 * 1024 * 1024;

    struct Result
    {
        QList<VLPerson> people;
        int skippedLines = 0; // malformed, too long, or outside any card
        bool truncated = false;
    };

    VLVCardReader();
    ~VLVCardReader();
    VLVCardReader(const VLVCardReader&) = delete;
    VLVCardReader& operator=(const VLVCardReader&) = delete;

    void feed(QByteArrayView chunk);
    // Ends the input and hands over what was read; the reader starts afresh afterwards.
    Result finish();

    static Result readData(QByteArrayView data);
    // Reads a whole file in chunks. On a file that cannot be opened, the result is empty and `error` says why.
    static Result readFile(const QString& path, QString* error = nullptr);

private:
    void feedBytes(QByteArrayView chunk);
    void physicalLine();
    void logicalLine();
    void beginLogicalLine();

    struct Private;
    Private* d;
};
