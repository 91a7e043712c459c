#pragma once

// The two picture decoders behind the logo check: a JPEG reader on libjpeg and the program's
// own streaming GIF decoder. Both decode every byte of the picture and return nothing for a
// picture they cannot decode to its end; neither allocates more than the data has shown to be
// real, and the work a JPEG may ask for is bounded.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillon::logo {

// Pixel format codes of a decoded picture.
enum PixelFormat : int {
    PixelRgb555 = 0, // red bits 10-14, green 5-9, blue 0-4
    PixelRgb565 = 1,
    PixelRgb888 = 2, // three bytes per pixel
};

struct DecodedPicture
{
    int32_t width = 0;
    int32_t height = 0;
    int format = PixelRgb555;
    int stride = 0;     // bytes per row
    int frameCount = 1; // always 1: the check looks at the first picture only
    int framesDecoded = 0;
    // Rows of stride bytes; empty when the picture is too large to keep (the check uses only
    // the dimensions) or when the data ended before any pixel.
    std::vector<uint8_t> pixels;
};

// Why a decoder returned nothing.
enum class PictureFault {
    None,
    Unreadable,   // the file cannot be opened or read
    WrongFormat,  // not a picture of the decoder's format
    Damaged,      // the data breaks the format
    EndsEarly,    // the data ends before the picture does (a truncated or header-only file)
    TooManyScans, // more JPEG scans than kMaxJpegScans
    TooMuchWork,  // the scans together would decode the picture more than kJpegScanWorkFactor times
    TooLarge,     // more pixels than the decoder's limit
};

// A progressive JPEG is decoded in scans, each a pass over some of the picture's blocks, and
// nothing stops a file from repeating one scan thousands of times. Encoders write about ten;
// libjpeg-turbo's own fuzzing stops at 500. The work of all scans together is bounded too:
// at most this many passes over every block of the picture.
inline constexpr int kMaxJpegScans = 500;
inline constexpr int kJpegScanWorkFactor = 32;

// Pictures above this many pixels are refused (JPEG) or decoded without keeping pixels (GIF).
inline constexpr int64_t kMaxKeptPixels = int64_t(8192) * 8192;

// What a decoder makes of the pixels. Both modes decode every byte and give the same verdict
// and dimensions; CountOnly keeps no pixels (the picture's pixel buffer stays empty), which
// is all the logo check needs.
enum class DecodeMode {
    KeepPixels,
    CountOnly,
};

// Decodes a JPEG file. Greyscale and CMYK pictures are converted like colour ones. A file
// that ends before its end marker fails. When nothing is returned, fault (if given) says why.
std::optional<DecodedPicture> readJpeg(const QString &path, int format = PixelRgb555,
                                       DecodeMode mode = DecodeMode::KeepPixels, PictureFault *fault = nullptr);
std::optional<DecodedPicture> readJpegBytes(const QByteArray &data, int format = PixelRgb555,
                                            int64_t maxPixels = kMaxKeptPixels,
                                            DecodeMode mode = DecodeMode::KeepPixels, PictureFault *fault = nullptr);

// Decodes a GIF file completely (every frame, up to its trailer).
std::optional<DecodedPicture> decodeGif(const QString &path, DecodeMode mode = DecodeMode::KeepPixels,
                                        PictureFault *fault = nullptr);
std::optional<DecodedPicture> decodeGifBytes(const QByteArray &data, int64_t maxKeptPixels = kMaxKeptPixels,
                                             DecodeMode mode = DecodeMode::KeepPixels, PictureFault *fault = nullptr);

// The streaming GIF decoder: bytes may arrive in pieces of any size.
class GifDecoder
{
public:
    explicit GifDecoder(int64_t maxKeptPixels = kMaxKeptPixels, DecodeMode mode = DecodeMode::KeepPixels);
    ~GifDecoder();
    GifDecoder(const GifDecoder &) = delete;
    GifDecoder &operator=(const GifDecoder &) = delete;

    // Takes the next bytes; false once the file has failed (further bytes are ignored).
    bool feed(const uint8_t *data, size_t size);
    // Ends the input. A file that failed, or that ends before its trailer, yields nothing.
    std::optional<DecodedPicture> finish();

    // Why the file failed (empty while it has not), for the trace and for the operator.
    const char *failure() const { return m_failure; }
    PictureFault fault() const { return m_fault; }

private:
    enum class State {
        Signature,
        ScreenDescriptor,
        GlobalColourTable,
        BlockIntroducer,
        ExtensionLabel,
        ControlExtension,
        ApplicationIdentifier,
        AnimationSubBlockSize,
        AnimationSubBlock,
        SkipSubBlockSize,
        SkipSubBlock,
        ImageDescriptor,
        LocalColourTable,
        LzwStart,
        ImageSubBlockSize,
        ImageSubBlock,
        Done,
        Failed,
    };

    void process(const uint8_t *p);
    void fail(const char *why, PictureFault fault = PictureFault::Damaged);
    void expect(State state, size_t bytes);
    void startFrame();
    bool decodeLzw(const uint8_t *p, size_t size);
    bool countLzw(const uint8_t *p, size_t size);
    void emitRun(const uint8_t *indexes, size_t count);
    uint16_t *startLinear();
    void flushRow();
    void nextRow();
    uint16_t *canvasRow(int32_t y);

    State m_state = State::Signature;
    size_t m_need = 6;
    std::vector<uint8_t> m_hold; // bytes of a structure split across feeds
    const char *m_failure = nullptr;
    PictureFault m_fault = PictureFault::None;

    int m_version = 0;
    std::optional<DecodedPicture> m_picture;
    int64_t m_maxKeptPixels;
    bool m_keepPixels;
    bool m_canvasTried = false;
    uint8_t m_globalTable[768] = {};
    int m_globalColours = 0;
    uint8_t m_localTable[768] = {};
    int m_localColours = 0;
    uint16_t m_palette[256] = {}; // the current frame's colours as pixels
    bool m_hasTransparency = false;
    uint8_t m_transparentIndex = 0;
    int m_delay = 0;
    int m_loopCount = 0;
    int m_framesDone = 0;

    // The frame being decoded.
    int32_t m_left = 0, m_top = 0, m_frameWidth = 0, m_frameHeight = 0;
    bool m_interlaced = false;
    int m_pass = 0;
    int32_t m_row = 0;           // frame row being filled
    int32_t m_column = 0;        // next pixel of that row
    int64_t m_rowsLeft = 0;      // rows of the frame still missing
    bool m_frameEnded = false;   // end code seen
    std::vector<uint8_t> m_line; // colour indexes of the row being filled (kept pixels only)
    // An opaque, non-interlaced frame as wide as an even-width canvas, inside it, lands in the
    // canvas as one run of pixels: a known string is then copied from where it was written
    // before instead of walking its chain.
    bool m_linearCandidate = false;
    bool m_linear = false;
    int64_t m_position = 0;  // pixels of the frame written so far (linear frames)
    int64_t m_lastStart = 0; // where the previous code's string starts (linear frames)

    // LZW state.
    int m_minCodeSize = 0;
    int m_clearCode = 0;
    int m_codeSize = 0;
    int m_codeMask = 0;
    int m_available = 0;
    int m_oldCode = -1;
    uint8_t m_firstChar = 0;
    uint64_t m_bits = 0;
    int m_bitCount = 0;
    // The code table: each code's string is its prefix code's string plus its suffix byte.
    // m_length and m_first hold a code's string length and first byte while its chain is known
    // to lead down to a root without loops (0: not known, walk it); such strings are written
    // straight into place without checks.
    std::vector<uint16_t> m_prefix;
    std::vector<uint8_t> m_suffix;
    std::vector<uint16_t> m_length;
    std::vector<uint8_t> m_first;
    std::vector<uint32_t> m_where; // where a known string was written whole (linear frames)
    std::vector<uint8_t> m_stack;  // strings are written into it from its end backwards
};

} // namespace quillon::logo
