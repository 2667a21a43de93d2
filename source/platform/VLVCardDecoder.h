#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

struct UConverter;

// Takes vCard content lines apart and turns their values into text. The syntax is static: where the value starts,
// the property's name, its parameters (TYPE=work or a bare WORK; TYPE=pref, a bare PREF or PREF=n; ENCODING or a
// bare QUOTED-PRINTABLE or BASE64; CHARSET) and the value escapes. `valueText` undoes quoted-printable or base64 and
// reads the bytes by their CHARSET through ICU, keeping the converters of the names it met last, or as UTF-8 where
// they are valid UTF-8 and Latin-1 where not; line breaks come out as "\n". Nothing here trusts its input: every
// byte sequence gives some text.
class VLVCardDecoder
{
public:
    struct Parameters
    {
        bool quotedPrintable = false;
        bool base64 = false;
        bool work = false;
        int preference = 0; // 1 is the most preferred, 0 none given
        QByteArray charset;
    };

    VLVCardDecoder() = default;
    ~VLVCardDecoder();
    VLVCardDecoder(const VLVCardDecoder&) = delete;
    VLVCardDecoder& operator=(const VLVCardDecoder&) = delete;

    // The first ':' that is not inside a double-quoted parameter value (4.0 allows ':' there); where quotes never
    // close, the first ':' of all; -1 without one.
    static qsizetype valueColon(QByteArrayView line);
    // The property's name, upper case and without its group ("item1.ADR" is ADR), from the start of a line.
    static QByteArray propertyName(QByteArrayView header);
    static bool mentionsQuotedPrintable(QByteArrayView header);
    // The parameters of the part of a line before its value.
    static Parameters parameters(QByteArrayView header);
    // Splits at `separator` where no backslash escapes it, into at most `maxPieces`, and resolves the escapes of
    // each piece: \n and \N are a line feed, \\ \, \; and \: the character itself; any other backslash stays.
    static QStringList splitUnescaped(QStringView text, QChar separator, qsizetype maxPieces);

    // The text of `rawValue`. Without `charsetApplies` the bytes are UTF-8 whatever the parameters say.
    QString valueText(QByteArrayView rawValue, const Parameters& parameters, bool charsetApplies);

private:
    QString decodeText(QByteArrayView bytes, const QByteArray& charset);
    void closeConverters();

    // Recent character set converters by name (nullptr for a name ICU does not know).
    QHash<QByteArray, UConverter*> m_converters;
};
