#pragma once

// Ctrl-C and a polite kill (SIGINT, SIGTERM) as events of the program's event loop, so a
// running command can stop its run in order (queued devices cancelled, no device cut off
// while it flashes, the report written) instead of dying where it stands.

#include <QObject>

class QSocketNotifier;

namespace quillon::platform {

// While one exists, SIGINT and SIGTERM do not end the process: each arrives as interrupted()
// on the thread that made the object, with how many have come so far. The previous handlers
// come back when it is destroyed. One at a time per process.
class InterruptNotifier : public QObject
{
    Q_OBJECT
public:
    explicit InterruptNotifier(QObject *parent = nullptr);
    ~InterruptNotifier() override;

    int count() const { return m_count; }
    // The first signal that came (SIGINT or SIGTERM); 0 while none.
    int firstSignal() const { return m_first; }

signals:
    void interrupted(int signalNumber, int count);

private:
    void drain();

    int m_count = 0;
    int m_first = 0;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quillon::platform
