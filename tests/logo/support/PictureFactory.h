#pragma once

// Small pictures made on the fly for the logo tests, benchmarks and demo pictures: JPEGs
// through libjpeg and GIFs through a tiny encoder that can also write the broken forms the
// decoder must refuse.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace quillon::logo::testing {

struct JpegParams
{
    int width = 16;
    int height = 16;
    int components = 3; // 1 greyscale, 3 colour, 4 CMYK
    int quality = 90;
    bool progressive = false;
    uint32_t seed = 1; // 0: a smooth gradient; otherwise noise, which compresses badly
};

QByteArray makeJpeg(const JpegParams &params);
// Inserts comment segments after SOI so that the file is exactly size bytes (size must be at
// least 4 more than the picture).
QByteArray padJpegTo(const QByteArray &jpeg, qsizetype size);
// A picture with a drawing on it (used for the demo logos).
QByteArray makeDemoJpeg(int width, int height, uint32_t background, uint32_t accent, int quality);

struct GifFrame
{
    int left = 0;
    int top = 0;
    int width = 4;
    int height = 4;
    bool interlaced = false;
    std::vector<uint8_t> localTable; // RGB triples; empty for none
    int minCodeSize = 2;
    // Colour indexes in stream order (row by row; interlaced frames in pass order); may be
    // shorter than width * height.
    std::vector<uint8_t> pixels;
    bool endCode = true;  // write the end code after the pixels
    int delay = 0;        // > 0 writes a graphic control block
    int transparent = -1; // >= 0 writes a graphic control block with this index
};

struct GifParams
{
    bool version87 = false;
    int width = 4;
    int height = 4;
    std::vector<uint8_t> globalTable = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}; // 4 colours
    bool loop = false;                                                             // NETSCAPE2.0 loop block
    bool comment = false; // a comment block before the first frame
    std::vector<GifFrame> frames;
    bool trailer = true;
};

QByteArray makeGif(const GifParams &params);
// Just the LZW data sub-blocks (with the terminator) of one frame.
QByteArray lzwSubBlocks(const std::vector<uint8_t> &pixels, int minCodeSize, bool endCode);

// A frame whose pixel at (x, y) is (x + y) % colours.
GifFrame diagonalFrame(int width, int height, int colours);

bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace quillon::logo::testing
