#pragma once

#include "device/gui/DeviceTableTab.h"

// The logo tab (tab 0 of the main window): the device table with its buttons; the logo
// package controls come with the logo tab's own work.
class UpgradeLogoWidget : public quillon::device::DeviceTableTab
{
    Q_OBJECT

public:
    explicit UpgradeLogoWidget(QWidget *parent = nullptr);
};
