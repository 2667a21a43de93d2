#pragma once

#include <QTranslator>

class QCoreApplication;

// The English forms of the texts that count things. They are written once with a placeholder suffix, "%n task(s)",
// and handed to tr() with the count, as any translation expects them; without a translation for English, Qt would
// show "1 task(s)". This translator answers "%n task" for one and "%n tasks" otherwise, and nothing for every other
// text, so that a real translation installed after it still wins.
class VLEnglishPlurals : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    // Installs one translator on `application` (once, however often it is called); it goes with the application.
    static void install(QCoreApplication* application);
    // The English form of `sourceText` for `n`, or a null string when it counts nothing.
    static QString englishForm(const QString& sourceText, int n);

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
