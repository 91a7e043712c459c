// Helpers of bench/logo/run.sh: makes the benchmark inputs and times the GIF decoder against
// giflib in one process.
//   logo_bench tree DIR       ~20 MB folder of mixed files
//   logo_bench gif FILE       a large animated GIF (real LZW, written by giflib)
//   logo_bench decode FILE N  decodes FILE N times with ours and with giflib, prints both
//   logo_bench package DEMO_DIR WORK_DIR N   best time of N packages built in this process
//                                            (dealWithLogo + makeUpgradeBin, as the logo tab)

#include "logo/LogoPackage.h"
#include "logo/LogoPicture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gif_lib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int makeTree(const QString &dir)
{
    std::mt19937 random(42);
    qint64 total = 0;
    int n = 0;
    // Mixed: text-like, noise (incompressible), sparse, and some duplicates.
    while (total < 20 * 1024 * 1024) {
        const int kind = n % 4;
        const int size = 1000 + int(random() % 400000);
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i) {
            if (kind == 0)
                data[i] = char("the quick brown fox jumps over the lazy dog\n"[(i + n) % 44]);
            else if (kind == 1)
                data[i] = char(random());
            else if (kind == 2)
                data[i] = (i % 97 == 0) ? char(random()) : '\0';
            else
                data[i] = char((i * 7 + (i >> 9)) & 0xFF);
        }
        const QString sub = QStringLiteral("%1/d%2/f%3.bin").arg(dir).arg(n % 7).arg(n);
        if (!writeBytes(sub, data))
            return 1;
        if (n % 10 == 9 && !writeBytes(QStringLiteral("%1/dup/f%2.bin").arg(dir).arg(n), data))
            return 1;
        total += size;
        ++n;
    }
    std::printf("%d files, %lld bytes\n", n, static_cast<long long>(total));
    return 0;
}

int makeGif(const QString &path)
{
    const int width = 1280, height = 720, frames = 12;
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return 1;
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {GifByteType(i), GifByteType(255 - i), GifByteType((i * 3) & 0xFF)};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    std::vector<GifPixelType> line(width);
    std::mt19937 random(7);
    for (int f = 0; f < frames; ++f) {
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double v = 128 + 60 * std::sin((x + f * 13) / 37.0) + 60 * std::cos((y - f * 7) / 23.0);
                line[size_t(x)] = GifPixelType((int(v) + int(random() % 3)) & 0xFF);
            }
            EGifPutLine(gif, line.data(), width);
        }
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    std::printf("%dx%d, %d frames, %lld bytes\n", width, height, frames,
                static_cast<long long>(QFileInfo(path).size()));
    return 0;
}

struct Memory
{
    const QByteArray *data;
    qsizetype at;
};

int readMemory(GifFileType *gif, GifByteType *buffer, int length)
{
    auto *m = static_cast<Memory *>(gif->UserData);
    const int n = int(std::min<qsizetype>(length, m->data->size() - m->at));
    std::memcpy(buffer, m->data->constData() + m->at, size_t(n));
    m->at += n;
    return n;
}

int decode(const QString &path, int runs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = file.readAll();
    using clock = std::chrono::steady_clock;
    double ours = 1e9, theirs = 1e9;
    for (int r = 0; r < runs; ++r) {
        auto t0 = clock::now();
        const auto picture = quillon::logo::decodeGifBytes(data);
        auto t1 = clock::now();
        if (!picture)
            return 1;
        ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());

        Memory memory{&data, 0};
        int error = 0;
        t0 = clock::now();
        GifFileType *gif = DGifOpen(&memory, readMemory, &error);
        const int ok = gif ? DGifSlurp(gif) : GIF_ERROR;
        t1 = clock::now();
        if (gif)
            DGifCloseFile(gif, &error);
        if (ok != GIF_OK)
            return 1;
        theirs = std::min(theirs, std::chrono::duration<double>(t1 - t0).count());
    }
    std::printf("gif decode: ours %.3f s, giflib %.3f s, giflib/ours %.2f\n", ours, theirs, theirs / ours);
    return 0;
}

int package(const QString &demo, const QString &work, int runs)
{
    using namespace quillon::logo;
    const LogoWorkspace workspace(work);
    const LogoPictures pictures{demo + QStringLiteral("/boot.jpg"), demo + QStringLiteral("/shutdown.jpg"),
                                demo + QStringLiteral("/videoLoss.gif"), demo + QStringLiteral("/blind.gif")};
    const UpgradeInfo info = UpgradeInfo::make("HI3520D", "General", 0, 0, "cramfs");
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        QString path;
        if (!dealWithLogo(workspace, pictures, {}, false) ||
            makeUpgradeBin(workspace, info, PackageMode::Modify, nullptr, path) != PackageOk)
            return 1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%.6f\n", best);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "tree") == 0)
        return makeTree(QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "gif") == 0)
        return makeGif(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "decode") == 0)
        return decode(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc >= 5 && std::strcmp(argv[1], "package") == 0)
        return package(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: logo_bench tree DIR | gif FILE | decode FILE RUNS | package DEMO WORK RUNS\n");
    return 2;
}
