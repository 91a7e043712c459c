// Factory record upload against a server on loopback, timed in this process.
//   upload_bench run HOST PORT RECORDS      the whole upload: a daily file of RECORDS lines is
//                                           posted and filed (each record synced to disk)
//   upload_bench posts HOST PORT RECORDS [--no-resume]
//                                           the requests alone, one connection each, with or
//                                           without TLS session resumption
// Prints "RECORDS records in SECONDS s, RESUMED resumed" on one line.

#include "oemid/FactoryRecords.h"
#include "oemid/HttpsClient.h"
#include "oemid/RecordUpload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace quillon::oemid;

namespace {

QString recordLine(int n)
{
    return QStringLiteral("SER%1,001241a0%2,VEL01,2021-05-11 10-20-30,001A2B3C4D5E,4C6B4D3773324871")
        .arg(n, 8, 10, QLatin1Char('0'))
        .arg(n % 10000, 4, 10, QLatin1Char('0'));
}

class Quiet : public UploadObserver
{
public:
    void progress(int, int) override {}
    void inform(const QString &title, const QString &text) override
    {
        if (title != QLatin1String("load"))
            std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: upload_bench run|posts HOST PORT RECORDS [--no-resume]\n");
        return 2;
    }
    const UploadServer server{args.at(2), args.at(3).toInt(), {}, {}};
    const int records = args.at(4).toInt();
    QElapsedTimer timer;
    int resumed = 0;
    if (args.at(1) == QLatin1String("run")) {
        QTemporaryDir dir;
        if (!prepareRecordDirs(dir.path()))
            return 1;
        QFile daily(recordDirs(dir.path()).unupload + QStringLiteral("/001A2B3C4D5E2021-05-11.log"));
        if (!daily.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < records; ++i)
            daily.write(recordLine(i).toLatin1() + "\r\n");
        daily.close();
        UploadOptions options;
        options.programDir = dir.path();
        options.server = server;
        Quiet quiet;
        timer.start();
        const UploadResult result = uploadFactoryRecords(options, quiet);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (result.uploadedCount != records) {
            std::fprintf(stderr, "upload_bench: %s\n", qPrintable(result.summary));
            return 1;
        }
        std::printf("%d records in %.6f s\n", records, seconds);
        return 0;
    }
    HttpsClient client;
    client.setResumeSessions(!args.contains(QStringLiteral("--no-resume")));
    timer.start();
    for (int i = 0; i < records; ++i) {
        if (uploadRecordLine(client, recordLine(i), server) != 1) {
            std::fprintf(stderr, "upload_bench: record %d not accepted\n", i);
            return 1;
        }
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    resumed = client.resumedCount();
    std::printf("%d records in %.6f s, %d resumed\n", records, seconds, resumed);
    return 0;
}
