#include "upgrade/gui/UpgradeWidget.h"

#include "device/IpChange.h"
#include "device/SearchDeviceThread.h"
#include "device/gui/DeviceTable.h"
#include "platform/Platform.h"
#include "platform/PrivateProfile.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

UpgradeWidget::UpgradeWidget(QWidget *parent)
    : QDialog(parent)
{
    // Each tab holds its own SDK initialisation; the library counts them.
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(2000, 1);
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    setupDeviceTable();

    // Widgets with on_<name>_<signal> slots must exist before this.
    QMetaObject::connectSlotsByName(this);
}

UpgradeWidget::~UpgradeWidget()
{
    m_deviceTable->shutdown();
    SdkCleanup();
}

void UpgradeWidget::setupDeviceTable()
{
    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_layout->addWidget(m_tableView);

    m_deviceButtonRow = new QHBoxLayout;
    m_deviceButtonRow->setObjectName(QStringLiteral("horizontalLayout"));
    m_selectBtn = new QPushButton(QCoreApplication::translate("Search", "Select"), this);
    m_selectBtn->setObjectName(QStringLiteral("selectBtn"));
    m_btnReverse = new QPushButton(QCoreApplication::translate("Search", "Reverse"), this);
    m_btnReverse->setObjectName(QStringLiteral("btnReverse"));
    m_searchButton = new QPushButton(QCoreApplication::translate("Search", "Search"), this);
    m_searchButton->setObjectName(QStringLiteral("SearchButton"));
    m_addBtn = new QPushButton(QCoreApplication::translate("Search", "Add"), this);
    m_addBtn->setObjectName(QStringLiteral("addBtn"));
    m_deviceButtonRow->addWidget(m_selectBtn);
    m_deviceButtonRow->addWidget(m_btnReverse);
    m_deviceButtonRow->addWidget(m_searchButton);
    m_deviceButtonRow->addWidget(m_addBtn);
    m_layout->addLayout(m_deviceButtonRow);

    m_deviceTable = new quillon::device::DeviceTable(quillon::TabKind::Upgrade, m_tableView, this);
    m_deviceTable->setSearchButton(m_searchButton);
    m_deviceTable->setSelectAllButton(m_selectBtn);
    connect(m_selectBtn, &QPushButton::clicked, this, &UpgradeWidget::SelectDevice);
    connect(searchThread(), &CSearchDeviceThread::deviceSearch, this, &UpgradeWidget::fillDeviceTable,
            Qt::QueuedConnection);
    connect(searchThread(), &CSearchDeviceThread::stop, this, &UpgradeWidget::stopSearch, Qt::QueuedConnection);

    const QByteArray config = quillon::platform::configPath().toLocal8Bit();
    m_ipStartIndex = quillon::platform::GetPrivateProfileIntA("UpgradeInfo", "StartIndex", 20, config.constData());
}

quillon::device::RowAccess &UpgradeWidget::rows()
{
    return m_deviceTable->rows();
}

CSearchDeviceThread *UpgradeWidget::searchThread() const
{
    return m_deviceTable->searchThread();
}

void UpgradeWidget::on_SearchButton_clicked()
{
    m_deviceTable->startSearch();
}

void UpgradeWidget::on_addBtn_clicked()
{
    m_deviceTable->addDevice();
}

void UpgradeWidget::fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record)
{
    m_deviceTable->fillDeviceTable(record);
}

void UpgradeWidget::SelectDevice()
{
    m_deviceTable->selectAll();
}

void UpgradeWidget::stopSearch()
{
    m_deviceTable->stopSearch();
}

void UpgradeWidget::on_tableView_doubleClicked(const QModelIndex &index)
{
    m_deviceTable->changeCredentials(index);
}

int UpgradeWidget::ModifyIP(int nIndex, int nType)
{
    return quillon::device::ModifyIP(rows(), quillon::TabKind::Upgrade, nIndex, nType, m_ipStartIndex);
}

void UpgradeWidget::on_btnReverse_clicked()
{
    m_deviceTable->reverseSelection();
}
