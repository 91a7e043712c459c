#include "upgrade/gui/UpgradeWidget.h"

#include "Vantry.h"

#include <QVBoxLayout>

UpgradeWidget::UpgradeWidget(QWidget *parent)
    : QDialog(parent)
{
    // Each tab holds its own SDK initialisation; the library counts them.
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(2000, 1);
    m_layout = new QVBoxLayout(this);
}

UpgradeWidget::~UpgradeWidget()
{
    SdkCleanup();
}
