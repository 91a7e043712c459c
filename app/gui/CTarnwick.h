#pragma once

#include <QWidget>

#include "device/SdkSession.h"

#include <memory>

namespace Ui {
class CTarnwickClass;
}

class CDialogTitle;
class SetOEMID;
class UpgradeLogoWidget;
class UpgradeWidget;
class QLabel;
class QTabWidget;

// The program's only top-level window: a frameless caption over the three job tabs. It
// remembers the selected tab between runs and asks before the program exits.
class CTarnwick : public QWidget
{
    Q_OBJECT

public:
    explicit CTarnwick(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~CTarnwick() override;

    CDialogTitle *titleBar() const { return m_titleBar; }
    QTabWidget *tabWidget() const;
    // The line under the tabs that names the program directory.
    QLabel *aboutLine() const { return m_aboutLine; }

public slots:
    // The title bar's close button: asks, then closes every top-level window.
    void onClose();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<Ui::CTarnwickClass> ui;
    QString m_programDir;
    UpgradeLogoWidget *m_logoTab = nullptr;
    UpgradeWidget *m_upgradeTab = nullptr;
    SetOEMID *m_oemidTab = nullptr;
    CDialogTitle *m_titleBar = nullptr;
    QLabel *m_aboutLine = nullptr;
    std::unique_ptr<quillon::device::SdkSession> m_sdk;
};
