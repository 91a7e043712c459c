#include "logo/gui/UpgradeLogoWidget.h"

UpgradeLogoWidget::UpgradeLogoWidget(QWidget *parent)
    : DeviceTableTab(quillon::TabKind::Logo, {tr("Select"), tr("Reverse"), tr("Search"), tr("Add")}, parent)
{
    // Widgets with on_<name>_<signal> slots must exist before this.
    QMetaObject::connectSlotsByName(this);
}
