#include "VLEnglishPlurals.h"

#include <QCoreApplication>

void VLEnglishPlurals::install(QCoreApplication* application)
{
    if (!application || application->findChild<VLEnglishPlurals*>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    QCoreApplication::installTranslator(new VLEnglishPlurals(application));
}

QString VLEnglishPlurals::englishForm(const QString& sourceText, int n)
{
    static const QString suffix = QStringLiteral("(s)");
    if (n < 0 || !sourceText.contains(QStringLiteral("%n")) || !sourceText.contains(suffix)) {
        return {};
    }
    QString text = sourceText;
    return text.replace(suffix, n == 1 ? QString() : QStringLiteral("s"));
}

QString VLEnglishPlurals::translate(const char*, const char* sourceText, const char*, int n) const
{
    // Every tr() of the program asks; most count nothing. Qt puts the count in for %n once a translator has answered.
    return n < 0 || !sourceText ? QString() : englishForm(QString::fromUtf8(sourceText), n);
}
