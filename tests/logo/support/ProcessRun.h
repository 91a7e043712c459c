#pragma once

// Runs a program to its end for the tests that check our output with peer tools (unzip,
// dumpimage, fsck.cramfs) or drive quillonctl.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProcessRun
{
    int exitCode = -1; // -1: did not start, crashed or ran over a minute
    QByteArray out;    // standard output, or both channels when merged
    QByteArray err;
};

inline ProcessRun runProgram(const QString &program, const QStringList &arguments, bool mergeChannels = true,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    if (mergeChannels)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    ProcessRun r;
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
