#include "oemid/gui/SetOEMID.h"

#include "device/IpChange.h"
#include "device/SearchDeviceThread.h"
#include "device/gui/DeviceTable.h"
#include "platform/Platform.h"
#include "platform/PrivateProfile.h"

#include "Vantry.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

SetOEMID::SetOEMID(QWidget *parent)
    : QWidget(parent, Qt::Dialog)
{
    // Each tab holds its own SDK initialisation; the library counts them.
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(2000, 1);
    m_layout = new QVBoxLayout(this);
    setupDeviceTable();
}

SetOEMID::~SetOEMID()
{
    m_deviceTable->shutdown();
    SdkCleanup();
}

void SetOEMID::readOemidSource()
{
}

void SetOEMID::setupDeviceTable()
{
    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->verticalHeader()->hide();
    m_layout->addWidget(m_tableView);

    m_searchbtn = new QPushButton(tr("SearchAndSet"), this);
    m_searchbtn->setObjectName(QStringLiteral("searchbtn"));
    m_searchbtn->setAutoDefault(true);
    m_layout->addWidget(m_searchbtn);

    m_deviceTable = new quillon::device::DeviceTable(quillon::TabKind::Oemid, m_tableView, this);
    m_deviceTable->setSearchButton(m_searchbtn);
    connect(m_searchbtn, &QPushButton::clicked, this, &SetOEMID::searchbtnclick, Qt::UniqueConnection);
    connect(searchThread(), &CSearchDeviceThread::deviceSearch, this, &SetOEMID::fillDeviceTable,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(searchThread(), &CSearchDeviceThread::stop, this, &SetOEMID::stopSearch,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));

    const QByteArray config = quillon::platform::configPath().toLocal8Bit();
    m_ipStartIndex = quillon::platform::GetPrivateProfileIntA("UpgradeInfo", "StartIndex", 20, config.constData());
}

quillon::device::RowAccess &SetOEMID::rows()
{
    return m_deviceTable->rows();
}

CSearchDeviceThread *SetOEMID::searchThread() const
{
    return m_deviceTable->searchThread();
}

int SetOEMID::ModifyIP(int nIndex, int nType)
{
    return quillon::device::ModifyIP(rows(), quillon::TabKind::Oemid, nIndex, nType, m_ipStartIndex);
}

void SetOEMID::searchbtnclick()
{
    // The check that a job ("SetOEMID" or "265X->264") is chosen comes with the OEMID flow.
    m_deviceTable->startSearch();
}

void SetOEMID::fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record)
{
    m_deviceTable->fillDeviceTable(record);
}

void SetOEMID::stopSearch()
{
    m_deviceTable->stopSearch();
    // The provisioning pass over the rows starts here (OEMID flow).
}
