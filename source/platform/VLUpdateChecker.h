#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUrl>

// The software-update checker: keeps the interval of its checks (the setting "VLUpdateCheckInterval", seconds; 0
// never checks) and schedules them on the wall clock, so that intervals longer than a timer can hold (a month) and
// a suspend in between work alike. This build ships without an update feed: with none configured, a due check does
// nothing but schedule the next one.
class VLUpdateChecker : public QObject
{
    Q_OBJECT

public:
    explicit VLUpdateChecker(QObject* parent = nullptr);

    static VLUpdateChecker* sharedUpdater();

    // Schedules the next check `seconds` from now (negative counts as 0, which stops the checks).
    void setUpdateInterval(qint64 seconds);
    qint64 updateInterval() const { return m_interval; }
    // When the next check is due; invalid while checks are off.
    QDateTime nextCheck() const { return m_due; }

    void setFeedUrl(const QUrl& url) { m_feed = url; }
    QUrl feedUrl() const { return m_feed; }

    // The scheduled check: with a feed, announces `updateCheckDue`; without, nothing. Then schedules the next one.
    void checkForUpdates();

    // Wakes up at most this often to compare the wall clock with the due time.
    static constexpr int kPollMs = 60 * 60 * 1000;

Q_SIGNALS:
    void updateCheckDue(const QUrl& feed);

private:
    void timerFired();
    void arm();

    qint64 m_interval = 0;
    QDateTime m_due;
    QUrl m_feed;
    QTimer m_timer;
};
