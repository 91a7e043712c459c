#include "device/gui/DeviceTableTab.h"

#include "config/Settings.h"
#include "device/IpChange.h"
#include "device/SearchDeviceThread.h"

#include "Vantry.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace quillon::device {

DeviceTableTab::DeviceTableTab(TabKind kind, const DeviceCaptions &captions, QWidget *parent)
    : QDialog(parent), m_kind(kind)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));

    const DeviceControls controls = addDeviceControls(this, m_layout, captions);
    m_tableView = controls.tableView;
    m_deviceButtonRow = controls.buttonRow;
    m_selectBtn = controls.selectBtn;
    m_btnReverse = controls.btnReverse;
    m_searchButton = controls.searchButton;
    m_addBtn = controls.addBtn;

    m_deviceTable = new DeviceTable(kind, m_tableView, this);
    m_deviceTable->attachControls(controls);
    // The summary line sits right under the table, above the buttons.
    m_layout->insertWidget(m_layout->indexOf(m_tableView) + 1, m_deviceTable->summaryLabel());
    connect(m_outcomes.get(), &OutcomeRelay::ended, m_deviceTable, &DeviceTable::recordOutcome);
    connect(m_selectBtn, &QPushButton::clicked, this, &DeviceTableTab::SelectDevice);
    connectSearchSlots(m_deviceTable, this);
    m_ipStartIndex = config::Settings().ipStartIndex();
}

DeviceTableTab::~DeviceTableTab()
{
    // Before the tab's SDK session ends.
    m_deviceTable->shutdown();
}

std::function<void(bool)> DeviceTableTab::runActivityHandler(std::function<bool()> active)
{
    // The state is read again on the GUI thread: the notices of the first start and the last
    // end may arrive from different threads in either order.
    return [this, active](bool) {
        auto apply = [this, active] { m_deviceTable->setRunActive(active()); };
        if (QThread::currentThread() == thread())
            apply();
        else
            QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
    };
}

void DeviceTableTab::reject()
{
    if (isWindow())
        QDialog::reject();
}

RowAccess &DeviceTableTab::rows()
{
    return m_deviceTable->rows();
}

CSearchDeviceThread *DeviceTableTab::searchThread() const
{
    return m_deviceTable->searchThread();
}

void DeviceTableTab::on_SearchButton_clicked()
{
    m_deviceTable->startSearch();
}

void DeviceTableTab::on_addBtn_clicked()
{
    m_deviceTable->addDevice();
}

void DeviceTableTab::fillDeviceTable(SDK_CONFIG_NET_COMMON_V2 record)
{
    m_deviceTable->fillDeviceTable(record);
}

void DeviceTableTab::SelectDevice()
{
    m_deviceTable->selectAll();
}

void DeviceTableTab::stopSearch()
{
    m_deviceTable->stopSearch();
}

void DeviceTableTab::on_tableView_doubleClicked(const QModelIndex &index)
{
    // Only the upgrade tab's policy allows the credential change; elsewhere this does nothing.
    m_deviceTable->changeCredentials(index);
}

int DeviceTableTab::ModifyIP(int nIndex, int nType)
{
    return device::ModifyIP(rows(), m_kind, nIndex, nType, m_ipStartIndex);
}

void DeviceTableTab::on_btnReverse_clicked()
{
    m_deviceTable->reverseSelection();
}

} // namespace quillon::device
