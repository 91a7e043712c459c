#pragma once

// The set-up every benchmark of a tab or the window shares:
// - useOffscreenWindow: before the application, the offscreen platform unless QT_QPA_PLATFORM
//   names another, and no debug lines;
// - useProgramDir: the program folder (Config.ini, reports) in a folder of the benchmark's own;
// - reportUnexpectedBoxes: a box the measured run should never show is answered with its first
//   button and named on stderr, so the run goes on and the figures say why they are off.
// Header-only; benchmarks only.

#include "ui/CMessageBox.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

inline void useOffscreenWindow()
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "*.debug=false");
}

// Points QUILLON_PROGRAM_DIR at `dir`, a folder of the benchmark's own, and writes `config`
// there as Config.ini (none when empty).
inline bool useProgramDir(const QString &dir, const QByteArray &config = {})
{
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(dir));
    if (config.isEmpty())
        return true;
    QFile file(dir + QStringLiteral("/Config.ini"));
    return file.open(QIODevice::WriteOnly) && file.write(config) == config.size();
}

inline void reportUnexpectedBoxes()
{
    CMessageBox::setResponder([](const BoxRequest &request) {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(request.text));
        return 0;
    });
}
