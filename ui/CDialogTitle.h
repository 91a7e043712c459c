#pragma once

#include "ui/CTitleBar.h"

// The title bar of dialogs and of the main window: minimises, maximises to the work area of
// its screen and back, and reports the close button as closed().
class CDialogTitle : public CTitleBar
{
    Q_OBJECT

public:
    explicit CDialogTitle(QWidget *parent);

    // Also keeps the image directory (for the maximise/restore image) and centres the title.
    void setButtons(const QString &imageDir, int mask) override;

    using CTitleBar::onMaxNormal;

signals:
    void closed();

public slots:
    void onMinimal() override;
    // Brings the window into the state `checked` (maximised or not); a call for the state the
    // window is already in changes nothing, so the saved geometry is never overwritten.
    void onMaxNormal(bool checked) override;
    void onClose() override;

private:
    QString m_imageDir;
};
