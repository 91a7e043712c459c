#pragma once

#include "device/DevInfo.h"

#include <QThread>

#include <atomic>

// One LAN search per start: emits deviceSearch once per device, in table order, then stop().
// Both signals reach the owning tab by queued connection.
class CSearchDeviceThread : public QThread
{
    Q_OBJECT

public:
    explicit CSearchDeviceThread(QObject *parent = nullptr);
    ~CSearchDeviceThread() override;

    void setWaitTime(int ms) { m_waitTime = ms; }
    int waitTime() const { return m_waitTime; }

signals:
    void deviceSearch(SDK_CONFIG_NET_COMMON_V2 record);
    void stop();

protected:
    void run() override;

private:
    std::atomic<int> m_waitTime{2000};
};
