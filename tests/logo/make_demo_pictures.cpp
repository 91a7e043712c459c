// Writes the demo logo pictures shipped in logo/demo/: boot and shutdown JPEGs, an animated
// video-loss GIF and a blind GIF. Usage: logo_make_demo_pictures OUT_DIR

#include "PictureFactory.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

using namespace quillon::logo::testing;

namespace {

// A frame with a circle crossed by a bar (the "no picture" sign), phase shifting its colour.
GifFrame signFrame(int width, int height, int phase, bool crossed)
{
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    // A minimum code size of 4 lets the GIF codes cover the 16 palette indices 0 to 15.
    frame.minCodeSize = 4;
    // The circle's radius is a third of the shorter side. For 176 by 144, the centre is at 88,72
    // and r is 48.
    const int cx = width / 2, cy = height / 2, r = std::min(width, height) / 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - cx, dy = y - cy, d = dx * dx + dy * dy;
            // For a height of 144, rows 0 to 35 get shade 1, rows 36 to 71 get shade 2, and so on.
            uint8_t index = uint8_t(1 + (y * 4) / height); // background shades 1..4
            // This draws a ring where the squared distance lies within r*5 of r squared. For r of
            // 48, that is d between 2064 and 2544, about radius 45.4 to 50.4.
            if (std::abs(d - r * r) < r * 5)
                index = uint8_t(8 + phase % 4);
            // The bar is the diagonal where dx and dy differ by less than 4, kept inside the
            // circle.
            if (crossed && std::abs(dx - dy) < 4 && d < r * r)
                index = uint8_t(8 + phase % 4);
            frame.pixels.push_back(index);
        }
    }
    return frame;
}

std::vector<uint8_t> palette()
{
    std::vector<uint8_t> table;
    // There are 16 RGB entries, 48 bytes in all. Entries 1 to 4 are the background shades, 8 to 11
    // the ring colours, and unused entries are black.
    const int colours[16][3] = {{0, 0, 0}, {10, 20, 60}, {14, 28, 80},    {18, 36, 100},  {22, 44, 120},  {0, 0, 0},
                                {0, 0, 0}, {0, 0, 0},    {240, 240, 240}, {240, 200, 40}, {240, 120, 40}, {200, 60, 60},
                                {0, 0, 0}, {0, 0, 0},    {0, 0, 0},       {255, 255, 255}};
    for (const auto &c : colours)
        table.insert(table.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    return table;
}

bool save(const QDir &dir, const char *name, const QByteArray &bytes)
{
    const bool ok = writeFile(dir.filePath(QLatin1String(name)), bytes);
    std::printf("%s %s (%lld bytes)\n", ok ? "wrote" : "FAILED", name, static_cast<long long>(bytes.size()));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    bool ok = save(dir, "boot.jpg", makeDemoJpeg(800, 480, 0x102040, 0xF0C020, 80));
    // Because ok comes after the call, every file is still written after an earlier failure.
    ok = save(dir, "shutdown.jpg", makeDemoJpeg(800, 480, 0x202020, 0x40A0F0, 80)) && ok;

    GifParams loss;
    loss.width = 176;
    loss.height = 144;
    loss.globalTable = palette();
    loss.loop = true;
    for (int phase = 0; phase < 4; ++phase) {
        GifFrame frame = signFrame(176, 144, phase, false);
        frame.delay = 50;
        loss.frames.push_back(frame);
    }
    ok = save(dir, "videoLoss.gif", makeGif(loss)) && ok;

    GifParams blind;
    blind.width = 176;
    blind.height = 144;
    blind.globalTable = palette();
    blind.frames.push_back(signFrame(176, 144, 3, true));
    ok = save(dir, "blind.gif", makeGif(blind)) && ok;
    return ok ? 0 : 1;
}
