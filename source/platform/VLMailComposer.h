#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// Hands a new mail message to the user's mail application through xdg-email.
//
// The message travels as one RFC 6068 "mailto:" URI that we build ourselves, with the subject and body
// percent-encoded as UTF-8 (line breaks as %0D%0A) and empty fields left out, followed by `--attach FILE` when there
// is an attachment; xdg-email runs from a QProcess argument list, never through a shell. (Its own --subject and
// --body options refuse empty values and pass them through `echo`, which turns "\n" into a line break and stops at
// "\c"; a URI of plain ASCII passes through it unchanged.)
//
// When xdg-email cannot be found or started, or exits with a failure, the user is shown the mailto text and the
// attachment's path in an alert, so the mail can still be written by hand. `finished` tells the outcome.
class VLMailComposer : public QObject
{
    Q_OBJECT

public:
    struct Message
    {
        QString subject;
        QString body;
        QString attachmentPath; // empty: no attachment
    };

    explicit VLMailComposer(QObject* parent = nullptr);
    ~VLMailComposer() override;

    // The composer the application uses, made on first call.
    static VLMailComposer* sharedComposer();

    // "mailto:" with "?subject=…&body=…" as far as they are not empty.
    static QString mailtoUri(const QString& subject, const QString& body);
    // The arguments of xdg-email for `message`: ["--attach", FILE,] MAILTO.
    static QStringList arguments(const Message& message);

    // Starts xdg-email for `message` and returns at once; false when it could not be started (the user has then been
    // shown the fallback already). The outcome follows in `finished`.
    bool compose(const Message& message);

Q_SIGNALS:
    void finished(bool handedOver);

private:
    void showFallback(const Message& message, const QString& reason);
};
