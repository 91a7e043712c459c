#include "device/SearchDeviceThread.h"

#include "device/DeviceTypes.h"
#include "device/SearchDevices.h"

CSearchDeviceThread::CSearchDeviceThread(QObject *parent) : QThread(parent)
{
    quillon::device::registerDeviceMetaTypes();
}

CSearchDeviceThread::~CSearchDeviceThread()
{
    // The SDK call cannot be interrupted; it ends within its wait time.
    wait();
}

void CSearchDeviceThread::run()
{
    const auto records = quillon::device::searchDevices(m_waitTime);
    for (const auto &record : records)
        emit deviceSearch(record);
    emit stop();
}
