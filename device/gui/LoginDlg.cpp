/*
 * Asks for a device's address, port, user name and password, either to add a device by hand or to
 * change the credentials of a known one. setDevInfo comes first: it takes the record and the mode,
 * and in edit mode it fills the fields from the record. In edit mode, OK checks the byte lengths,
 * writes only the user name and password back into the record, and accepts. In add mode, OK also
 * checks the port and a dotted address, writes all of them into the record and logs in through
 * addManualDevice, accepting only on success. Cancel rejects.
 */
#include "device/gui/LoginDlg.h"

#include "device/SdkSession.h"

#include "device/LoginErrors.h"
#include "platform/Platform.h"
#include "ui/CMessageBox.h"

#include "Vantry.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

using quillon::device::writeText;

namespace {
// One octet matches 0 to 255, with leading zeros allowed ("010", "001"); the pattern is an octet
// and a dot three times, then a last octet.
const QString kIpPattern = QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)");
// The record's user and password fields hold 12 bytes with their terminator.
constexpr int kFieldLength = 11;
constexpr uint kMaxPort = 65535;
} // namespace

LoginDlg::LoginDlg(QWidget *parent)
    : CDialogWidget(parent, tr("Login"),
                    quillon::platform::resourcePath(QStringLiteral("Skin")) + QStringLiteral("/buttons/"), true)
{
    auto *body = new QFrame(this);
    body->setObjectName(QStringLiteral("DlgTitle"));

    auto *grid = new QGridLayout;
    grid->setContentsMargins(30, 10, 30, 10);
    grid->setSpacing(10);

    m_ipEdit = new QLineEdit(QStringLiteral("192.168.1.10"), body);
    m_ipEdit->setObjectName(QStringLiteral("lineEditIp"));
    m_ipEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(kIpPattern), m_ipEdit));
    m_portEdit = new QLineEdit(QStringLiteral("34567"), body);
    m_portEdit->setObjectName(QStringLiteral("lineEditPort"));
    m_portEdit->setValidator(new QIntValidator(0, 65535, m_portEdit));
    m_userEdit = new QLineEdit(QStringLiteral("admin"), body);
    m_userEdit->setObjectName(QStringLiteral("lineEditUser"));
    // maxLength counts characters, not bytes, so OnClickedOk checks the byte length again.
    m_userEdit->setMaxLength(kFieldLength);
    m_passwordEdit = new QLineEdit(body);
    m_passwordEdit->setObjectName(QStringLiteral("lineEditPassword"));
    m_passwordEdit->setMaxLength(kFieldLength);
    m_passwordEdit->setEchoMode(QLineEdit::Password);

    grid->addWidget(new QLabel(tr("IP Address"), body), 0, 0);
    grid->addWidget(m_ipEdit, 0, 1);
    grid->addWidget(new QLabel(tr("Port"), body), 1, 0);
    grid->addWidget(m_portEdit, 1, 1);
    grid->addWidget(new QLabel(tr("User Name"), body), 2, 0);
    grid->addWidget(m_userEdit, 2, 1);
    grid->addWidget(new QLabel(tr("Password"), body), 3, 0);
    grid->addWidget(m_passwordEdit, 3, 1);

    m_okButton = new QPushButton(tr("OK"), body);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setMaximumWidth(75);
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("Cancel"), body);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setMaximumWidth(75);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();

    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 10);
    bodyLayout->addLayout(grid);
    bodyLayout->addLayout(buttons);
    addContentWidget(body);

    connect(m_okButton, &QPushButton::clicked, this, &LoginDlg::OnClickedOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoginDlg::onClick);
    resize(300, 128);
}

void LoginDlg::setDevInfo(const DEV_INFO &record, bool editMode)
{
    m_editMode = editMode;
    m_devInfo = record;
    if (m_editMode) {
        // Each field is read up to its terminator but never past its array, so a field that fills
        // the array without a terminator still stops at the array's end.
        m_ipEdit->setText(QString::fromLocal8Bit(
            record.szIpaddress, static_cast<int>(qstrnlen(record.szIpaddress, sizeof record.szIpaddress))));
        m_portEdit->setText(QString::number(record.nPort));
        m_userEdit->setText(QString::fromLocal8Bit(
            record.szUserName, static_cast<int>(qstrnlen(record.szUserName, sizeof record.szUserName))));
        m_passwordEdit->setText(
            QString::fromLocal8Bit(record.szPsw, static_cast<int>(qstrnlen(record.szPsw, sizeof record.szPsw))));
    } else {
        // In add mode only the port is reset; the address, user and password edits keep what they
        // already hold.
        m_portEdit->setText(QStringLiteral("34567"));
    }
}

QByteArray LoginDlg::dottedAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The anchored pattern must match the whole trimmed text, so "1.2.3.4.5" or a host name
    // returns an empty array.
    static const QRegularExpression dotted(QRegularExpression::anchoredPattern(kIpPattern));
    if (!dotted.match(trimmed).hasMatch())
        return {};
    // Read each part as decimal: "010" is ten, as the operator sees it, not octal eight.
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    QStringList normalised;
    for (const QString &part : parts)
        normalised << QString::number(part.toInt());
    return normalised.join(QLatin1Char('.')).toLatin1();
}

void LoginDlg::OnClickedOk()
{
    const QByteArray user = m_userEdit->text().toLocal8Bit();
    // The password text is kept in m_password before any check, even when a check then fails.
    m_password = m_passwordEdit->text();
    const QByteArray password = m_password.toLocal8Bit();
    // Characters outside ASCII take several bytes: the limit is the record's, in bytes.
    if (user.size() > kFieldLength || password.size() > kFieldLength) {
        CMessageBox::showCritical(QApplication::activeWindow(), tr("Error"),
                                  tr("User name and password may be at most %1 bytes long").arg(kFieldLength),
                                  tr("OK"));
        return;
    }
    // Edit mode leaves the record's address and port as they were; the address and port edits are
    // not read.
    if (m_editMode) {
        writeText(m_devInfo.szUserName, sizeof m_devInfo.szUserName, user);
        writeText(m_devInfo.szPsw, sizeof m_devInfo.szPsw, password);
        accept();
        return;
    }

    bool portOk = false;
    const uint port = m_portEdit->text().toUInt(&portOk);
    // An empty port fails toUInt, while "70000" converts but is above 65535.
    if (!portOk || port > kMaxPort) {
        // The validator lets "70000" stand as unfinished input; it must not wrap to 4464.
        CMessageBox::showCritical(QApplication::activeWindow(), tr("Error"),
                                  tr("The port must be a number from 0 to %1").arg(kMaxPort), tr("OK"));
        return;
    }
    // Only an address: a name would be looked up on this thread, and the window would hang
    // for as long as the resolver takes.
    const QByteArray address = dottedAddress(m_ipEdit->text());
    if (address.isEmpty()) {
        CMessageBox::showCritical(
            QApplication::activeWindow(), tr("Error"),
            tr("Enter the device's IP address as four numbers from 0 to 255, such as 192.168.1.10"), tr("OK"));
        return;
    }
    // The fields are written into m_devInfo only after the port and the address have both passed.
    writeText(m_devInfo.szIpaddress, sizeof m_devInfo.szIpaddress, address);
    writeText(m_devInfo.szUserName, sizeof m_devInfo.szUserName, user);
    writeText(m_devInfo.szPsw, sizeof m_devInfo.szPsw, password);
    // The port is at most 65535 here, so it fits the record's int32_t field.
    m_devInfo.nPort = static_cast<int32_t>(port);

    // The dialog stays open on a failed login, so the operator can correct the input.
    const quillon::device::LoginResult result = quillon::device::addManualDevice(m_devInfo);
    if (result.ok()) {
        accept();
        return;
    }
    CMessageBox::showCritical(QApplication::activeWindow(), tr("Error"),
                              quillon::device::loginErrorText(result.error, quillon::device::LoginTextForm::Dialog),
                              tr("OK"));
}

void LoginDlg::onClick()
{
    // Cancel closes the dialog as rejected and leaves the record as setDevInfo or an earlier OK
    // left it.
    reject();
}
