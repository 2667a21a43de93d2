#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit, so that a logout or a kill from the terminal saves the job
// data like closing the window does. The signal handler only writes to a pipe; the quit happens on the event loop.
class VLTerminationWatcher : public QObject
{
    Q_OBJECT

public:
    explicit VLTerminationWatcher(QObject* parent = nullptr);
    ~VLTerminationWatcher() override;

Q_SIGNALS:
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};
