/*
 * Reposts each outcome as `ended()` on the relay's thread. The lambda keeps its own copy, so the
 * caller's object may end right away.
 */
#include "device/OutcomeRelay.h"

namespace quillon::device {

OutcomeRelay::OutcomeRelay(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DeviceOutcome>();
}

void OutcomeRelay::deviceEnded(const DeviceOutcome &outcome)
{
    QMetaObject::invokeMethod(
        this, [this, outcome] { emit ended(outcome); }, Qt::QueuedConnection);
}

} // namespace quillon::device
