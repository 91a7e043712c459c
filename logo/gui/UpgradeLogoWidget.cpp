#include "logo/gui/UpgradeLogoWidget.h"

#include "device/IpChange.h"
#include "device/gui/DeviceTable.h"

#include "Vantry.h"

#include <QPushButton>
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
    const auto controls = quillon::device::addDeviceControls(this, m_layout,
                                                             {tr("Select"), tr("Reverse"), tr("Search"), tr("Add")});
    m_tableView = controls.tableView;
    m_deviceButtonRow = controls.buttonRow;
    m_selectBtn = controls.selectBtn;
    m_btnReverse = controls.btnReverse;
    m_searchButton = controls.searchButton;
    m_addBtn = controls.addBtn;

    m_deviceTable = new quillon::device::DeviceTable(quillon::TabKind::Logo, m_tableView, this);
    m_deviceTable->attachControls(controls);
    connect(m_selectBtn, &QPushButton::clicked, this, &UpgradeLogoWidget::SelectDevice);
    quillon::device::connectSearchSlots(m_deviceTable, this);
    m_ipStartIndex = quillon::device::readIpStartIndex();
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
