#include "VLArchiveNames.h"

#include <QTextBoundaryFinder>

namespace {
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}
} // namespace

QString VLArchiveNames::cleanFileName(const QString& name, QStringView suffix, qsizetype maxBytes)
{
    QString cleaned = name;
    for (QChar& c : cleaned) {
        // Control characters (line feeds, tabs, escapes) and line breaks are legal in a Linux file name, but such a
        // name breaks every list of files that shows it one per line, and terminal output.
        const QChar::Category category = c.category();
        if (c == u'/' || category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            c = replacement;
        }
    }
    if (cleaned.isEmpty()) {
        cleaned = QStringLiteral("Untitled");
    }
    if (cleaned.startsWith(u'.')) {
        cleaned[0] = replacement;
    }

    const qsizetype budget = maxBytes - utf8Length(suffix);
    if (utf8Length(cleaned) <= budget) {
        return cleaned;
    }
    // Cut at the last grapheme boundary that still fits: a name cut inside a character would not even be valid text.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const qsizetype more = utf8Length(QStringView(cleaned).mid(end, next - end));
        if (bytes + more > budget) {
            break;
        }
        bytes += more;
        end = next;
    }
    cleaned.truncate(end);
    if (cleaned.isEmpty()) {
        // Not even one character fits beside the suffix: a single replacement character still names a file.
        cleaned = QString(replacement);
    }
    return cleaned;
}
