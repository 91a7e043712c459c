#pragma once

// Config.ini beside the program, one typed accessor per key. Each key has one read rule and
// every front end (the tabs, the main window, quillonctl) reads it through here, so a value
// means the same everywhere:
//   - SettingsObject: Qt's INI syntax (a ';' comment after the value is not part of it; a
//     number must be the whole value, else it reads 0);
//   - PrivateProfile: the private-profile functions (the whole text after '='; an integer
//     reads the leading digits and stops at the first non-digit).
// Every call opens the file afresh, so a key changed by hand is seen by the next read.

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quillon::config {

enum class ReadRule { SettingsObject, PrivateProfile };

struct ConfigKey
{
    const char *section;
    const char *key;
    ReadRule rule;
};

// Every key the program reads, with its rule (the table the accessors below follow).
const std::vector<ConfigKey> &configKeys();

struct LogoPaths
{
    QString boot, close, loss, blind;
};

struct AppLinks
{
    QString ios, android;
};

class Settings
{
public:
    // Defaults to "<program dir>/Config.ini".
    Settings();
    explicit Settings(QString configPath);

    const QString &path() const { return m_path; }

    // themes/Solution: the language selector; "SimpChinese" selects Chinese. Empty when absent.
    QString language() const;
    // Version/Version: shown in the window title. Empty when absent.
    QString version() const;
    // UpgradeInfo/nCurrentIndex: the selected tab; 0 when absent or not a number.
    int tabIndex() const;
    bool setTabIndex(int index);
    // UpgradeInfo/ModifyIP: the automatic IP change of a run; off when absent.
    bool modifyIp() const;
    // UpgradeInfo/StartIndex: the first host number of new addresses; 20 when absent.
    int ipStartIndex() const;
    // UpgradeInfo/MaxTransfers: at most this many transfers at once; 0 (no limit) when absent.
    int maxTransfers() const;
    // UpgradeInfo/VerifySeconds: how long a run looks for an upgraded device after its reboot;
    // 300 when absent, 0: a device ends at "Upgrade Success".
    int verifySeconds() const;
    // UpgradeInfo/Retries: further attempts of a recoverable failure; 0 when absent.
    int retries() const;
    // UpgradeInfo/StartSpacingMs: milliseconds between the starts of a run's workers; unset
    // when absent or not a whole number of at least 0 (the run keeps its 1000 ms). Whether a
    // value suits the run (0 needs a transfer cap) the run decides.
    std::optional<int> startSpacingMs() const;
    // AppLink/IOS and AppLink/Android: at most 63 bytes each; empty when absent.
    AppLinks appLinks() const;
    bool setAppLinks(const AppLinks &links);
    // Logo/Boot, Logo/Close, Logo/Loss, Logo/Blind: at most 63 bytes each; empty when absent.
    LogoPaths logoPaths() const;
    bool setLogoPaths(const LogoPaths &paths);
    // Logo/Split: the logo tab's heights of the table and of the pictures below it ("top,bottom"
    // in pixels); empty when absent or not two positive numbers.
    QList<int> logoSplit() const;
    bool setLogoSplit(const QList<int> &sizes);
    // OEMID/SetEn and OEMID/RepeatEn: the logo tab's OEMID options; off when absent.
    bool oemidSetEnabled() const;
    bool oemidRepeatEnabled() const;
    bool setOemidOptions(bool setEnabled, bool repeatEnabled);
    // Upload/Host and Upload/Port: the factory-record server; empty and 0 when absent (the
    // build's server is used then).
    QString uploadHost() const;
    int uploadPort() const;
    // Upload/CaFile and Upload/PinSha256: the server must verify against these CA
    // certificates (PEM) / have a certificate with this SHA-256; empty when not required.
    QString uploadCaFile() const;
    QString uploadPinSha256() const;

    // The integer and text of any key by its rule (tests, and keys read by both rules).
    int readInt(const ConfigKey &key, int defaultValue) const;
    QString readText(const ConfigKey &key) const;

private:
    QString m_path;
};

} // namespace quillon::config
