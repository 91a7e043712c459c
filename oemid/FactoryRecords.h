#pragma once

// The factory record files: one line per device whose OEMID was written and verified, in a
// daily file "<PC MAC><date>.log" of the unupload folder, waiting for the upload.
//   serial,devMac,oemid,YYYY-MM-DD HH-MM-SS,pcMac,checkCode

#include "device/DevInfo.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <mutex>

namespace quillon::oemid {

struct RecordDirs
{
    QString root;     // <program dir>/oemidupload
    QString unupload; // daily files and failed.log
    QString upload;   // uploaded records
};
RecordDirs recordDirs(const QString &programDir);

// Creates the three folders when none of them exists; true when they are usable that way
// (all created, or at least one already there).
bool prepareRecordDirs(const QString &programDir);

struct CheckCode
{
    QString burnTime; // "YYYY-MM-DD HH-MM-SS"
    QString code;     // 16 upper-case hexadecimal digits
};
// The check code of a record made at the given local time; the server recomputes it from the
// record alone (the salt follows from the burn time).
CheckCode makeCheckCode(const QString &serial, const QString &pcMac, const QString &oemid, const QDateTime &time);
// The code of an input text: MD5, byte pairs summed mod 62 into [0-9A-Za-z], as hexadecimal.
QString checkCodeOf(const QByteArray &input);
// The salt of a time of day, (h*31883 + m*28021 + s*9227) mod 1000000.
int checkCodeSalt(const QTime &time);

// "<unupload>/<pcMac without colons><YYYY-MM-DD>.log".
QString dailyRecordPath(const QString &programDir, const QString &pcMac, const QDate &date);

struct AppendResult
{
    bool written = false;
    int fileError = 0; // errno of the failed open or write
    QString path;
    QString line;      // the line without its line end
};
// Appends the record of a device (serial = cloud ID, MAC from the network block) to the daily
// file. The date of the file name and the record time are read separately, as the original
// does. Serialised process-wide: tabs and workers may append at the same time.
AppendResult appendFactoryRecord(const QString &programDir, const DEV_INFO &record, const QString &oemid,
                                 const QDateTime &fileTime, const QDateTime &recordTime);

// Held while a record file is appended to, and while the upload removes a file it has read,
// so that a record appended meanwhile is never deleted unsent.
std::mutex &factoryRecordLock();

} // namespace quillon::oemid
