#pragma once

#include <QDialog>

class QVBoxLayout;

// The logo tab (tab 0 of the main window).
class UpgradeLogoWidget : public QDialog
{
    Q_OBJECT

public:
    explicit UpgradeLogoWidget(QWidget *parent = nullptr);
    ~UpgradeLogoWidget() override;

protected:
    QVBoxLayout *m_layout = nullptr;
};
