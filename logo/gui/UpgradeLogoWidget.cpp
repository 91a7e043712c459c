#include "logo/gui/UpgradeLogoWidget.h"

#include "device/IpChange.h"
#include "device/SearchDeviceThread.h"
#include "device/gui/DeviceTable.h"
#include "platform/Platform.h"
#include "platform/PrivateProfile.h"

#include "Vantry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

UpgradeLogoWidget::UpgradeLogoWidget(QWidget *parent)
    : QDialog(parent)
{
    // Each tab holds its own SDK initialisation; the library counts them.
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(2000, 1);
    m_layout = new QVBoxLayout(this);
    setupDeviceTable();

    // Widgets with on_<name>_<signal> slots must exist before this.
    QMetaObject::connectSlotsByName(this);
}

UpgradeLogoWidget::~UpgradeLogoWidget()
{
    m_deviceTable->shutdown();
    SdkCleanup();
}

void UpgradeLogoWidget::setupDeviceTable()
{
    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_layout->addWidget(m_tableView);

    m_deviceButtonRow = new QHBoxLayout;
    m_selectBtn = new QPushButton(tr("Select"), this);
    m_selectBtn->setObjectName(QStringLiteral("selectBtn"));
    m_btnReverse = new QPushButton(tr("Reverse"), this);
    m_btnReverse->setObjectName(QStringLiteral("btnReverse"));
    m_searchButton = new QPushButton(tr("Search"), this);
    m_searchButton->setObjectName(QStringLiteral("SearchButton"));
    m_addBtn = new QPushButton(tr("Add"), this);
    m_addBtn->setObjectName(QStringLiteral("addBtn"));
    m_deviceButtonRow->addWidget(m_selectBtn);
    m_deviceButtonRow->addWidget(m_btnReverse);
    m_deviceButtonRow->addWidget(m_searchButton);
    m_deviceButtonRow->addWidget(m_addBtn);
    m_layout->addLayout(m_deviceButtonRow);

    m_deviceTable = new quillon::device::DeviceTable(quillon::TabKind::Logo, m_tableView, this);
    m_deviceTable->setSearchButton(m_searchButton);
    m_deviceTable->setSelectAllButton(m_selectBtn);
    connect(m_selectBtn, &QPushButton::clicked, this, &UpgradeLogoWidget::SelectDevice);
    connect(searchThread(), &CSearchDeviceThread::deviceSearch, this, &UpgradeLogoWidget::fillDeviceTable,
            Qt::QueuedConnection);
    connect(searchThread(), &CSearchDeviceThread::stop, this, &UpgradeLogoWidget::stopSearch, Qt::QueuedConnection);

    const QByteArray config = quillon::platform::configPath().toLocal8Bit();
    m_ipStartIndex = quillon::platform::GetPrivateProfileIntA("UpgradeInfo", "StartIndex", 20, config.constData());
}

quillon::device::RowAccess &UpgradeLogoWidget::rows()
{
    return m_deviceTable->rows();
}

CSearchDeviceThread *UpgradeLogoWidget::searchThread() const
{
    return m_deviceTable->searchThread();
}

void UpgradeLogoWidget::on_SearchButton_clicked()
{
    m_deviceTable->startSearch();
}

void UpgradeLogoWidget::on_addBtn_clicked()
{
    m_deviceTable->addDevice();
}

void UpgradeLogoWidget::fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record)
{
    m_deviceTable->fillDeviceTable(record);
}

void UpgradeLogoWidget::SelectDevice()
{
    m_deviceTable->selectAll();
}

void UpgradeLogoWidget::stopSearch()
{
    m_deviceTable->stopSearch();
}

void UpgradeLogoWidget::on_tableView_doubleClicked(const QModelIndex &index)
{
    // The logo tab's policy has no credential change: a double-click does nothing here.
    m_deviceTable->changeCredentials(index);
}

int UpgradeLogoWidget::ModifyIP(int nIndex, int nType)
{
    return quillon::device::ModifyIP(rows(), quillon::TabKind::Logo, nIndex, nType, m_ipStartIndex);
}

void UpgradeLogoWidget::on_btnReverse_clicked()
{
    m_deviceTable->reverseSelection();
}
