#pragma once

#include "device/DevInfo.h"
#include "ui/CDialogWidget.h"

class QLineEdit;
class QPushButton;

// Adds a device by address (add mode: logs in, and stays open on failure) or edits the user
// name and password of a listed one (edit mode: no login here).
class LoginDlg : public CDialogWidget
{
    Q_OBJECT

public:
    explicit LoginDlg(QWidget *parent = nullptr);

    // Fills the fields: in edit mode from the record, in add mode only the port.
    void setDevInfo(const DEV_INFO &record, bool editMode);
    const DEV_INFO &devInfo() const { return m_devInfo; }
    bool editMode() const { return m_editMode; }

    // The address to log in to: a complete dotted IPv4 address, each part read as decimal.
    // Empty for anything else (names are not looked up).
    static QByteArray dottedAddress(const QString &text);

public slots:
    void OnClickedOk();
    void onClick();

private:
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLineEdit *m_ipEdit = nullptr;
    QLineEdit *m_portEdit = nullptr;
    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    bool m_editMode = false;
    DEV_INFO m_devInfo;
    QString m_password;
};
