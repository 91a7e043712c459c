/*
 * Parses the compiler's __DATE__ and __TIME__ texts into Qt date and time values, keeps each in a
 * function-local static after the first call, and joins them with a name and version into the main
 * window's title.
 */
#include "config/BuildInfo.h"

#include <QLocale>

namespace quillon::config {

QDate parseBuildDate(const QString &dateText)
{
    QString text = dateText;
    // "May  1 2021" becomes "May 01 2021", so the two-digit "dd" field matches a one-digit day; a
    // two-digit day has no double blank and is left as it is.
    text.replace(QLatin1String("  "), QLatin1String(" 0"));
    return QLocale(QLocale::English).toDate(text, QStringLiteral("MMM dd yyyy"));
}

QTime parseBuildTime(const QString &timeText)
{
    return QTime::fromString(timeText, QStringLiteral("hh:mm:ss"));
}

// This file's compile time stands for the program's: the application is relinked with it.
QDate buildDate()
{
    static const QDate date = parseBuildDate(QStringLiteral(__DATE__));
    return date;
}

QTime buildTime()
{
    static const QTime time = parseBuildTime(QStringLiteral(__TIME__));
    return time;
}

QString composeTitle(const QString &name, const QDate &date, const QTime &time, const QString &version)
{
    return QStringLiteral("%1 %2 R%3 %4")
        .arg(name, date.toString(QStringLiteral("yyyyMMdd")), time.toString(QStringLiteral("hhmmss")), version);
}

} // namespace quillon::config
