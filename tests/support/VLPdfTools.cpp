/*
 * Runs the command-line tools pdfinfo, pdftotext and pdftoppm on a PDF and turns what they print
 * or write into values a test can compare. Each call starts a process of its own through run() and
 * blocks until it ends; nothing is kept between calls.
 */
#include "VLPdfTools.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QXmlStreamReader>

namespace {
// Returns standard output only. A program still running after 60 seconds is killed, and the second
// wait lets it end before its status is read; killed or crashed, it reports -1 as its exit code.
QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return process.readAllStandardOutput();
}
} // namespace

int VLPdfTools::pageCount(const QString& path)
{
    int code = 0;
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}, &code));
    // MultilineOption lets ^ and $ match at each line of the report, so a line "Pages: 3" in its
    // middle gives 3.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption).match(info);
    return code == 0 && match.hasMatch() ? match.captured(1).toInt() : -1;
}

QSizeF VLPdfTools::pageSize(const QString& path)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
    // The pattern has no $ because a paper name may follow: "595.28 x 841.89 pts (A4)" gives
    // 595.28 by 841.89 points. Without a match the QSizeF is invalid.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                                             QRegularExpression::MultilineOption)
                                              .match(info);
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

QString VLPdfTools::text(const QString& path, int first, int last)
{
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
                          QString::number(first)};
    // Without -l pdftotext goes on to the last page, so a last of 0 or less means up to the end.
    if (last > 0) {
        arguments << QStringLiteral("-l") << QString::number(last);
    }
    arguments << path << QStringLiteral("-");
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), arguments));
}

QList<VLPdfTools::Word> VLPdfTools::words(const QString& path)
{
    const QByteArray html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                                              QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QList<Word> words;
    QXmlStreamReader reader(html);
    int page = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() == u"page") {
            ++page;
        } else if (reader.name() == u"word") {
            // Taken before readElementText(), which moves the reader on to the end of the word
            // element.
            const QXmlStreamAttributes a = reader.attributes();
            Word word;
            word.page = page;
            word.xMin = a.value(QStringLiteral("xMin")).toDouble();
            word.yMin = a.value(QStringLiteral("yMin")).toDouble();
            word.xMax = a.value(QStringLiteral("xMax")).toDouble();
            word.yMax = a.value(QStringLiteral("yMax")).toDouble();
            word.text = reader.readElementText();
            words.append(word);
        }
    }
    return words;
}

QString VLPdfTools::renderPage(const QString& path, int page, const QString& prefix, int dpi)
{
    int code = 0;
    // With -singlefile pdftoppm adds no page number of its own, so the name is known beforehand:
    // prefix out and page 3 give out-3.png.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
         QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), path,
         prefix + QStringLiteral("-") + QString::number(page)},
        &code);
    const QString png = prefix + QStringLiteral("-") + QString::number(page) + QStringLiteral(".png");
    return code == 0 && QFileInfo::exists(png) ? png : QString();
}
