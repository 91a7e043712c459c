#pragma once

// Hands outcomes from any thread to the thread the relay lives on (a tab's GUI thread), as
// the queued signal ended(). A tab keeps one and gives it to its runs as their observer.

#include "device/DeviceOutcome.h"

#include <QObject>

namespace quillon::device {

class OutcomeRelay : public QObject, public OutcomeObserver
{
    Q_OBJECT

public:
    explicit OutcomeRelay(QObject *parent = nullptr);

    // Any thread: posts the outcome; ended() follows on the relay's thread.
    void deviceEnded(const DeviceOutcome &outcome) override;

signals:
    void ended(const quillon::device::DeviceOutcome &outcome);
};

} // namespace quillon::device
