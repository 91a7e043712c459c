#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace quillon::config {

// Parses a compiler date text "MMM dd yyyy" (English month; a one-digit day is padded with a
// blank, "May  1 2021"); invalid date when it does not parse.
QDate parseBuildDate(const QString &dateText);
// Parses a compiler time text "hh:mm:ss".
QTime parseBuildTime(const QString &timeText);

// The program's build date and time, parsed once per run.
QDate buildDate();
QTime buildTime();

// The main window's title "%1 %2 R%3 %4": name, date "yyyyMMdd", time "hhmmss", version.
QString composeTitle(const QString &name, const QDate &date, const QTime &time, const QString &version);

} // namespace quillon::config
