#pragma once

#include <QList>
#include <QString>

class QCoreApplication;
class QTranslator;

namespace quillon::config {

// The language selector themes/Solution of Config.ini in the program directory (empty when
// absent).
QString readLanguage(const QString &programDir);

// The language to show. Chinese needs a font with Chinese glyphs, else every text would be a
// row of boxes: without one the texts stay English, and `note` says why (in English, for
// standard error).
struct LanguageChoice
{
    QString language;
    QString note;
};
LanguageChoice chooseLanguage(const QString &configured, bool chineseFontInstalled);

// Installs the program translator, loaded from "/language/tarnwick_zh.qm" only when the
// language is "SimpChinese" exactly, and for that language also the toolkit's
// "/language/SimpChinese_Qt.qm". The translators belong to the application object and stay
// installed; the list is returned so that a caller can take them out again.
QList<QTranslator *> installTranslators(QCoreApplication *app, const QString &programDir, const QString &language);

// The style sheet "<programDir>/skin/style.css" with every "@skinpath" replaced by the program
// directory; empty when the file cannot be read.
QString loadStyleSheet(const QString &programDir);
QString resolveSkinPath(QString sheet, const QString &programDir);

} // namespace quillon::config
