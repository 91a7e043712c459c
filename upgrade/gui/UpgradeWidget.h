#pragma once

#include <QDialog>

class QVBoxLayout;

// The upgrade tab (tab 1 of the main window).
class UpgradeWidget : public QDialog
{
    Q_OBJECT

public:
    explicit UpgradeWidget(QWidget *parent = nullptr);
    ~UpgradeWidget() override;

protected:
    QVBoxLayout *m_layout = nullptr;
};
