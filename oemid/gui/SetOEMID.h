#pragma once

#include <QWidget>

class QVBoxLayout;

// The OEMID tab (tab 2 of the main window).
class SetOEMID : public QWidget
{
    Q_OBJECT

public:
    explicit SetOEMID(QWidget *parent = nullptr);
    ~SetOEMID() override;

    // Loads the OEMID source database so that the tab shows the OEMID to write.
    void readOemidSource();

protected:
    QVBoxLayout *m_layout = nullptr;
};
