/*
 * Startup helpers: read the configured language, fall back to English when Chinese is chosen but
 * no Chinese font is installed, install translators for the chosen language, and load the skin
 * style sheet with its path placeholder filled in. Chinese is recognised only by an exact,
 * case-sensitive match of "SimpChinese".
 */
#include "config/Startup.h"

#include "config/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

namespace quillon::config {
namespace {

const QString kChinese = QStringLiteral("SimpChinese");

} // namespace

QString readLanguage(const QString &programDir)
{
    return Settings(programDir + QStringLiteral("/Config.ini")).language();
}

LanguageChoice chooseLanguage(const QString &configured, bool chineseFontInstalled)
{
    // Any other language passes through unchanged, as does Chinese when a font is present; only
    // Chinese without a font yields an empty language and a note.
    if (configured != kChinese || chineseFontInstalled)
        return {configured, QString()};
    return {QString(), QStringLiteral("quillon: Chinese is selected (themes/Solution=SimpChinese in Config.ini) but no "
                                      "font with Chinese characters is installed; showing English instead. Install "
                                      "one (for example fonts-noto-cjk) to see Chinese.")};
}

QList<QTranslator *> installTranslators(QCoreApplication *app, const QString &programDir, const QString &language)
{
    QList<QTranslator *> installed;
    // A translator that loaded nothing has no effect, so it is installed in every case.
    auto *program = new QTranslator(app);
    if (language == kChinese)
        (void)program->load(programDir + QStringLiteral("/language/tarnwick_zh.qm"));
    QCoreApplication::installTranslator(program);
    installed.append(program);
    if (language == kChinese) {
        auto *toolkit = new QTranslator(app);
        (void)toolkit->load(programDir + QStringLiteral("/language/SimpChinese_Qt.qm"));
        QCoreApplication::installTranslator(toolkit);
        installed.append(toolkit);
    }
    return installed;
}

QString loadStyleSheet(const QString &programDir)
{
    QFile file(QStringLiteral("%1/skin/style.css").arg(programDir));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return resolveSkinPath(QString::fromUtf8(file.readAll()), programDir);
}

QString resolveSkinPath(QString sheet, const QString &programDir)
{
    // The replacement works on the by-value copy, and that copy is returned; it is case-sensitive,
    // so "@SkinPath" is left as it is.
    return sheet.replace(QStringLiteral("@skinpath"), programDir, Qt::CaseSensitive);
}

} // namespace quillon::config
