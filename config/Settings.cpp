/*
 * Maps each configuration key to its section, name and read rule, and reads or writes Config.ini
 * through either the settings-object wrapper or the private-profile functions, as that rule says.
 * Every typed accessor goes through readInt or readText, which open the file anew on each call,
 * and adds its own default, clamping or parsing. Setters that write several keys write every one,
 * even after an earlier write failed, and return true only when all of them succeeded.
 */
#include "config/Settings.h"

#include "platform/IniSettings.h"
#include "platform/Platform.h"
#include "platform/PrivateProfile.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace quillon::config {
namespace {

// Text keys are read into a 64-byte buffer, as the tabs always did.
constexpr uint32_t kTextBuffer = 64;

// Keys marked SettingsObject are read with Qt's INI parsing, the others with the private-profile
// functions; configKeys lists all 22 of these in declaration order.
const ConfigKey kLanguage{"themes", "Solution", ReadRule::SettingsObject};
const ConfigKey kVersion{"Version", "Version", ReadRule::SettingsObject};
const ConfigKey kTabIndex{"UpgradeInfo", "nCurrentIndex", ReadRule::SettingsObject};
// Read again through the settings object whenever a run starts, so that rule decides.
const ConfigKey kModifyIp{"UpgradeInfo", "ModifyIP", ReadRule::SettingsObject};
const ConfigKey kStartIndex{"UpgradeInfo", "StartIndex", ReadRule::PrivateProfile};
const ConfigKey kMaxTransfers{"UpgradeInfo", "MaxTransfers", ReadRule::SettingsObject};
const ConfigKey kVerifySeconds{"UpgradeInfo", "VerifySeconds", ReadRule::SettingsObject};
const ConfigKey kRetries{"UpgradeInfo", "Retries", ReadRule::SettingsObject};
const ConfigKey kStartSpacing{"UpgradeInfo", "StartSpacingMs", ReadRule::SettingsObject};
const ConfigKey kIos{"AppLink", "IOS", ReadRule::PrivateProfile};
const ConfigKey kAndroid{"AppLink", "Android", ReadRule::PrivateProfile};
const ConfigKey kBoot{"Logo", "Boot", ReadRule::PrivateProfile};
const ConfigKey kClose{"Logo", "Close", ReadRule::PrivateProfile};
const ConfigKey kLoss{"Logo", "Loss", ReadRule::PrivateProfile};
const ConfigKey kBlind{"Logo", "Blind", ReadRule::PrivateProfile};
const ConfigKey kLogoSplit{"Logo", "Split", ReadRule::PrivateProfile};
const ConfigKey kSetEn{"OEMID", "SetEn", ReadRule::PrivateProfile};
const ConfigKey kRepeatEn{"OEMID", "RepeatEn", ReadRule::PrivateProfile};
const ConfigKey kUploadHost{"Upload", "Host", ReadRule::SettingsObject};
const ConfigKey kUploadPort{"Upload", "Port", ReadRule::SettingsObject};
const ConfigKey kUploadCaFile{"Upload", "CaFile", ReadRule::SettingsObject};
const ConfigKey kUploadPin{"Upload", "PinSha256", ReadRule::SettingsObject};

QString groupKey(const ConfigKey &key)
{
    // Forms the "section/key" path that the settings object expects, for example
    // "UpgradeInfo/Retries".
    return QLatin1String(key.section) + QLatin1Char('/') + QLatin1String(key.key);
}

} // namespace

const std::vector<ConfigKey> &configKeys()
{
    // Built once, on the first call, and shared by every later caller.
    static const std::vector<ConfigKey> keys{
        kLanguage,     kVersion,  kTabIndex,   kModifyIp,   kStartIndex,   kMaxTransfers, kVerifySeconds, kRetries,
        kStartSpacing, kIos,      kAndroid,    kBoot,       kClose,        kLoss,         kBlind,         kLogoSplit,
        kSetEn,        kRepeatEn, kUploadHost, kUploadPort, kUploadCaFile, kUploadPin};
    return keys;
}

Settings::Settings() : m_path(platform::configPath()) {}

Settings::Settings(QString configPath) : m_path(std::move(configPath)) {}

int Settings::readInt(const ConfigKey &key, int defaultValue) const
{
    if (key.rule == ReadRule::SettingsObject)
        return platform::IniSettings(m_path).intValue(groupKey(key), defaultValue);
    // The private-profile functions take an 8-bit file name, so the path is first encoded with the
    // file system's encoding.
    const QByteArray file = QFile::encodeName(m_path);
    return platform::GetPrivateProfileIntA(key.section, key.key, defaultValue, file.constData());
}

QString Settings::readText(const ConfigKey &key) const
{
    if (key.rule == ReadRule::SettingsObject)
        return platform::IniSettings(m_path).value(groupKey(key), QString()).toString();
    const QByteArray file = QFile::encodeName(m_path);
    // With 64 bytes and the terminator, at most 63 bytes of text come back; an absent key takes
    // the "" default and returns length 0, so the result is empty.
    char buffer[kTextBuffer];
    const uint32_t length =
        platform::GetPrivateProfileStringA(key.section, key.key, "", buffer, kTextBuffer, file.constData());
    // The returned length is used instead of scanning for the terminator, so exactly the bytes the
    // call reported are decoded.
    return QString::fromLocal8Bit(buffer, static_cast<int>(length));
}

QString Settings::language() const
{
    return readText(kLanguage);
}

QString Settings::version() const
{
    return readText(kVersion);
}

int Settings::tabIndex() const
{
    return readInt(kTabIndex, 0);
}

bool Settings::setTabIndex(int index)
{
    // Written through the settings object, the same rule kTabIndex is read with, so the value
    // reads back as written.
    return platform::IniSettings(m_path).setValue(groupKey(kTabIndex), index);
}

bool Settings::modifyIp() const
{
    return readInt(kModifyIp, 0) != 0;
}

int Settings::ipStartIndex() const
{
    return readInt(kStartIndex, 20);
}

int Settings::maxTransfers() const
{
    return readInt(kMaxTransfers, 0);
}

// An absent key gives 300; -5 reads as 0 and 100000 as 86400.
int Settings::verifySeconds() const
{
    // A day at most: a value past it is a typing error, not a wish to wait for ever.
    return std::clamp(readInt(kVerifySeconds, 300), 0, 86400);
}

int Settings::retries() const
{
    // Kept within 0..100: 250 reads as 100 and -1 as 0.
    return std::clamp(readInt(kRetries, 0), 0, 100);
}

std::optional<int> Settings::startSpacingMs() const
{
    // Read as text: the settings rule reads a value that is no number as 0, which here would
    // mean "no spacing at all".
    bool ok = false;
    // " 250 " trims to 250; an empty or absent value, or "abc", fails toInt, and -5 passes it but
    // is refused below, so all three give no value.
    const int value = readText(kStartSpacing).trimmed().toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

AppLinks Settings::appLinks() const
{
    return {readText(kIos), readText(kAndroid)};
}

namespace {
bool writeProfile(const QString &path, const ConfigKey &key, const QString &value)
{
    const QByteArray file = QFile::encodeName(path);
    return platform::WritePrivateProfileStringA(key.section, key.key, value.toLocal8Bit().constData(),
                                                file.constData()) != 0;
}
} // namespace

bool Settings::setAppLinks(const AppLinks &links)
{
    const bool ios = writeProfile(m_path, kIos, links.ios);
    // Both keys are written before the results are combined, so a failed iOS write does not skip
    // the Android one.
    return writeProfile(m_path, kAndroid, links.android) && ios;
}

LogoPaths Settings::logoPaths() const
{
    return {readText(kBoot), readText(kClose), readText(kLoss), readText(kBlind)};
}

bool Settings::setLogoPaths(const LogoPaths &paths)
{
    // Each write runs before the && with the earlier result, so every key is written whatever
    // happened before.
    bool ok = writeProfile(m_path, kBoot, paths.boot);
    ok = writeProfile(m_path, kClose, paths.close) && ok;
    ok = writeProfile(m_path, kLoss, paths.loss) && ok;
    return writeProfile(m_path, kBlind, paths.blind) && ok;
}

QList<int> Settings::logoSplit() const
{
    // "300,200" gives [300, 200]; an absent key splits into one empty part that fails toInt;
    // "300,0" fails the positive check and "1,2,3" the count check, all giving an empty list.
    const QStringList parts = readText(kLogoSplit).split(QLatin1Char(','));
    QList<int> sizes;
    for (const QString &part : parts) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        if (!ok || size <= 0)
            return {};
        sizes.append(size);
    }
    return sizes.size() == 2 ? sizes : QList<int>();
}

bool Settings::setLogoSplit(const QList<int> &sizes)
{
    QStringList parts;
    // The list is written as given, without the checks logoSplit applies, so a list of other than
    // two positive numbers reads back empty.
    for (int size : sizes)
        parts << QString::number(size);
    return writeProfile(m_path, kLogoSplit, parts.join(QLatin1Char(',')));
}

bool Settings::oemidSetEnabled() const
{
    return readInt(kSetEn, 0) != 0;
}

bool Settings::oemidRepeatEnabled() const
{
    return readInt(kRepeatEn, 0) != 0;
}

bool Settings::setOemidOptions(bool setEnabled, bool repeatEnabled)
{
    // Stored as "1" or "0", which readInt reads back as a number whose non-zero test gives the
    // flag.
    const bool set = writeProfile(m_path, kSetEn, setEnabled ? QStringLiteral("1") : QStringLiteral("0"));
    return writeProfile(m_path, kRepeatEn, repeatEnabled ? QStringLiteral("1") : QStringLiteral("0")) && set;
}

QString Settings::uploadHost() const
{
    // Blanks around the value are dropped, so a host of only blanks counts as empty.
    return readText(kUploadHost).trimmed();
}

int Settings::uploadPort() const
{
    return readInt(kUploadPort, 0);
}

QString Settings::uploadCaFile() const
{
    return readText(kUploadCaFile).trimmed();
}

QString Settings::uploadPinSha256() const
{
    return readText(kUploadPin).trimmed();
}

} // namespace quillon::config
