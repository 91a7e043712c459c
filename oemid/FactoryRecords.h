#pragma once

// The factory record files: one line per device whose OEMID was written and verified, in a
// daily file "<PC MAC><date>.log" of the unupload folder, waiting for the upload.
//   serial,devMac,oemid,YYYY-MM-DD HH-MM-SS,pcMac,checkCode
// The folder is shared by the tabs' workers and by other processes of the program (quillonctl
// provision and upload on the same PC): every append, and every step of the upload that takes
// files away, holds the record folder lock.

#include "device/DevInfo.h"
#include "platform/FileLock.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>

namespace quillon::oemid {

struct RecordDirs
{
    QString root;     // <program dir>/oemidupload
    QString unupload; // daily files and failed.log
    QString upload;   // uploaded records
    QString sending;  // files an upload has taken out of unupload and not yet filed
    QString pending;  // records of OEMID writes in progress
};
// An empty program directory holds no records: the functions below that write refuse it
// (ENOENT) rather than write at the root of the file system.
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

// Held while a record file is appended to, and while the upload takes files out of the
// unupload folder, between the threads of this process and other processes alike (a lock
// file in the unupload folder). A record appended meanwhile is never taken away unsent.
class RecordFolderLock
{
public:
    explicit RecordFolderLock(const QString &programDir);

private:
    std::unique_lock<std::mutex> m_threads;
    platform::FileLock m_processes;
};

// What a device's record is made of, and its line.
struct FactoryRecord
{
    QString serial; // the cloud ID
    QString devMac; // without colons
    QString oemid;
    QString path; // the daily file it goes to
    QString line; // without its line end
};
// The serial and the MAC (colons removed) of a device, as its record holds them.
FactoryRecord recordIdentity(const DEV_INFO &record);
// The record of a device written with the OEMID. The date of the file name and the record
// time are read separately, as the tabs do.
FactoryRecord makeFactoryRecord(const QString &programDir, const DEV_INFO &record, const QString &oemid,
                                const QDateTime &fileTime, const QDateTime &recordTime);

// True when the text can stand in a record line: no comma (the field separator), no line
// break and no other control character (a line feed would start a second record).
bool isRecordableText(const QString &text);

// The record rule for a whole line, its bytes as a record file holds them (without the line
// end): UTF-8 text of exactly six fields, each of them recordable text (isRecordableText, the
// rule provisioning refuses a record by). The reason the line breaks it, untranslated (context
// "FactoryRecords"), or nullptr when it keeps it.
const char *recordLineFault(const QByteArray &line);

// The bytes as text on one line: backslash, control characters and bytes outside ASCII
// written as \\ and \xNN, so that a broken record can be shown and logged as it is.
QString escapedRecordBytes(const QByteArray &bytes);

// True when the name is one a daily record file can have: the PC MAC in hexadecimal (empty
// when the PC had no running interface), the date "YYYY-MM-DD", ".log".
bool isDailyRecordName(const QString &name);

struct AppendResult
{
    bool written = false;
    int fileError = 0; // errno of the failed open or write
    QString path;
    QString line; // the line without its line end
};
// Appends the record line to its daily file, on the disk when it returns; a line the file
// already holds is not added again (the whole file is read to know).
AppendResult appendRecordLine(const QString &programDir, const FactoryRecord &record);
// Makes and appends the record of a device (serial = cloud ID, MAC from the network block).
AppendResult appendFactoryRecord(const QString &programDir, const DEV_INFO &record, const QString &oemid,
                                 const QDateTime &fileTime, const QDateTime &recordTime);

// The pending-record journal: an entry is written (and on the disk) before an OEMID is sent
// to a device and removed once the record is appended or the write is known not to have
// taken. A program killed in between leaves the entry; the next pass over the device turns
// it into the record when the device reads back that OEMID, and drops it otherwise.
bool savePendingRecord(const QString &programDir, const FactoryRecord &record, int *error = nullptr);
// The entry of the device with this serial and MAC (as recordIdentity gives them), if any. An
// entry that cannot be read is moved to the journal's unreadable folder (moveAsideUnreadable).
std::optional<FactoryRecord> loadPendingRecord(const QString &programDir, const FactoryRecord &identity);
void dropPendingRecord(const QString &programDir, const FactoryRecord &identity);

// How the record of an entry is appended.
enum class Commit {
    Fresh,    // by the pass that saved the entry just now: while the entry is there and holds
              // the line, nobody appended it, and the daily file is not read
    Recovered // an entry left by another pass or process: the line may be in the file already
};
// Appends the entry's record and removes the entry, both under the record folder lock; the
// entry stays when the append fails.
AppendResult commitPendingRecord(const QString &programDir, const FactoryRecord &record, Commit commit);

// A pending entry read from its bytes: the record, or why it cannot be read (untranslated,
// context "FactoryRecords"). The entry must belong to its file name.
struct PendingParse
{
    std::optional<FactoryRecord> record;
    const char *fault = nullptr;
    QString devMac; // the device MAC as far as it could be read
};
PendingParse parsePendingEntry(const QString &programDir, const QString &fileName, const QByteArray &content);
// The bytes of an entry file; nullopt when there is none. Anything but a regular file of an
// entry's size gives no bytes (an unreadable entry).
std::optional<QByteArray> readPendingEntry(const QString &path);
// "<pending>/<digest>.pending": the entry of the device with this serial and MAC.
QString pendingEntryPath(const QString &programDir, const FactoryRecord &identity);
// "<pending>/unreadable": entries that could not be read, kept for the operator.
QString unreadablePendingDir(const QString &programDir);
// Moves an entry judged unreadable (its bytes were content) out of the journal, never
// removing it; false when it could not be moved. An entry saved anew meanwhile goes back.
bool moveAsideUnreadable(const QString &programDir, const QString &path, const QByteArray &content);

} // namespace quillon::oemid
