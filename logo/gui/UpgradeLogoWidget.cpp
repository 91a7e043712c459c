#include "logo/gui/UpgradeLogoWidget.h"

#include "Vantry.h"

#include <QVBoxLayout>

UpgradeLogoWidget::UpgradeLogoWidget(QWidget *parent)
    : QDialog(parent)
{
    // Each tab holds its own SDK initialisation; the library counts them.
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(2000, 1);
    m_layout = new QVBoxLayout(this);
}

UpgradeLogoWidget::~UpgradeLogoWidget()
{
    SdkCleanup();
}
