/*
 * Encrypts and decrypts data with DES or two-key triple DES in ECB blocks, builds the eight-byte
 * per-device key from a serial, and converts bytes to and from Base64. run zero-pads the input
 * into 8-byte blocks and builds subkeys with makeSubkeys. cryptBlock unpacks each block into one
 * bit per byte, least significant bit first. It applies the initial permutation, sixteen feistel
 * rounds and the final permutation, then packs the bits back. The tables are constants and every
 * buffer is local to its call, so calls share no state.
 */
#include "OemidCipher.h"

#include <array>
#include <cstring>

namespace quillon::cipher {
namespace {

// FIPS 46-3 tables, 1-based bit positions as the standard prints them.
constexpr unsigned char kInitialPermutation[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                                   62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                                   57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                                   61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr unsigned char kFinalPermutation[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                                 38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                                 36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                                 34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

constexpr unsigned char kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                          12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                          22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr unsigned char kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr unsigned char kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};

constexpr unsigned char kPermutedChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr unsigned char kSBoxes[8][4][16] = {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
                                              {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
                                              {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
                                              {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
                                             {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
                                              {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
                                              {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
                                              {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
                                             {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
                                              {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
                                              {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
                                              {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
                                             {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
                                              {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
                                              {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
                                              {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
                                             {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
                                              {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
                                              {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
                                              {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
                                             {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
                                              {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
                                              {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
                                              {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
                                             {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
                                              {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
                                              {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
                                              {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
                                             {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
                                              {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
                                              {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
                                              {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Bits are kept one per byte (0 or 1), index 0 first.
using Bits64 = std::array<unsigned char, 64>;
using Subkeys = std::array<std::array<unsigned char, 48>, 16>;

// The devices unpack least significant bit first: bit i is bit i % 8 of byte i / 8.
void unpackBits(const unsigned char *bytes, unsigned char *bits, int count)
{
    // Example: i = 10 reads bit 2 of byte 1, and a byte 0x05 unpacks to 1, 0, 1, 0, 0, 0, 0, 0 for
    // positions 0 to 7.
    for (int i = 0; i < count; ++i)
        bits[i] = static_cast<unsigned char>((bytes[i / 8] >> (i % 8)) & 1);
}

void packBits(const unsigned char *bits, unsigned char *bytes, int count)
{
    // The loop only ORs bits in, so the bytes are cleared first; count is 64 at every call here,
    // so all eight bytes are cleared.
    std::memset(bytes, 0, static_cast<std::size_t>(count / 8));
    for (int i = 0; i < count; ++i)
        bytes[i / 8] = static_cast<unsigned char>(bytes[i / 8] | (bits[i] << (i % 8)));
}

template <std::size_t N> void permute(unsigned char *out, const unsigned char *in, const unsigned char (&table)[N])
{
    // Each table entry is a 1-based position in `in`, hence the -1; out gets N values, so the
    // 48-entry expansion reads 32 bits and repeats some of them.
    for (std::size_t i = 0; i < N; ++i)
        out[i] = in[table[i] - 1];
}

void rotateLeft(unsigned char *half, int count)
{
    // saved holds two values, so count must be 1 or 2, as every kShifts entry is.
    unsigned char saved[2];
    std::memcpy(saved, half, static_cast<std::size_t>(count));
    // The source and destination overlap, so memmove is needed; the saved bits then go to the end
    // of the 28-bit half.
    std::memmove(half, half + count, static_cast<std::size_t>(28 - count));
    std::memcpy(half + 28 - count, saved, static_cast<std::size_t>(count));
}

void makeSubkeys(const unsigned char key[8], Subkeys &subkeys)
{
    unsigned char keyBits[64];
    unpackBits(key, keyBits, 64);
    unsigned char cd[56];
    // The 56 chosen bits form two 28-bit halves, cd[0..27] and cd[28..55], which are rotated
    // separately.
    permute(cd, keyBits, kPermutedChoice1);
    for (int round = 0; round < 16; ++round) {
        rotateLeft(cd, kShifts[round]);
        rotateLeft(cd + 28, kShifts[round]);
        // The rotations add up from round to round, and each subkey is chosen from the halves as
        // they stand after that round's shift.
        permute(subkeys[static_cast<std::size_t>(round)].data(), cd, kPermutedChoice2);
    }
}

// The round function f(R, K).
void feistel(const unsigned char *right, const unsigned char *subkey, unsigned char *out)
{
    unsigned char expanded[48];
    permute(expanded, right, kExpansion);
    for (int i = 0; i < 48; ++i)
        expanded[i] ^= subkey[i];
    unsigned char substituted[32];
    for (int box = 0; box < 8; ++box) {
        const unsigned char *in = expanded + box * 6;
        // The outer bits 0 and 5 of each six pick the row, the inner four the column, most
        // significant first: bits 1,0,1,1,0,1 give row 3 and column 6.
        const int row = in[0] * 2 + in[5];
        const int column = in[1] * 8 + in[2] * 4 + in[3] * 2 + in[4];
        const unsigned char value = kSBoxes[box][row][column];
        // The devices take the S-box output least significant bit first too.
        for (int b = 0; b < 4; ++b)
            substituted[box * 4 + b] = static_cast<unsigned char>((value >> b) & 1);
    }
    // The 32 S-box bits, four per box, are permuted into the round function's output.
    permute(out, substituted, kPermutation);
}

void cryptBlock(const unsigned char in[8], unsigned char out[8], const Subkeys &subkeys, bool decrypt)
{
    unsigned char bits[64];
    unpackBits(in, bits, 64);
    unsigned char lr[64];
    permute(lr, bits, kInitialPermutation);
    unsigned char *left = lr;
    unsigned char *right = lr + 32;
    unsigned char f[32];
    if (!decrypt) {
        for (int round = 0; round < 16; ++round) {
            // Forward round: the new left is the old right, and the new right is the old left XOR
            // f(old right, K).
            feistel(right, subkeys[static_cast<std::size_t>(round)].data(), f);
            for (int i = 0; i < 32; ++i) {
                const unsigned char next = static_cast<unsigned char>(left[i] ^ f[i]);
                left[i] = right[i];
                right[i] = next;
            }
        }
    } else {
        // Mirrored step: L(i-1) = R(i) ^ f(L(i), K(i)), R(i-1) = L(i).
        for (int round = 15; round >= 0; --round) {
            // Subkeys are walked from 15 down to 0, so one subkey table serves both directions.
            feistel(left, subkeys[static_cast<std::size_t>(round)].data(), f);
            for (int i = 0; i < 32; ++i) {
                const unsigned char previous = static_cast<unsigned char>(right[i] ^ f[i]);
                right[i] = left[i];
                left[i] = previous;
            }
        }
    }
    // No swap of the halves after round 16: the final permutation takes L16 then R16.
    permute(bits, lr, kFinalPermutation);
    // Packing uses the same bit order as unpacking, so a decrypted block gives back the exact
    // bytes that were encrypted.
    packBits(bits, out, 64);
}

bool run(unsigned char *output, const unsigned char *input, std::size_t length, const unsigned char *key,
         std::size_t keyLength, bool decrypt)
{
    // keyLength is not checked here: a key shorter than 8 bytes is filled out with zero bytes by
    // keyArea.
    if (!output || !input || !key || length < 1)
        return false;
    unsigned char keyArea[16] = {};
    // At most 16 key bytes are read, so `key` must be readable for the smaller of keyLength and 16
    // bytes.
    std::memcpy(keyArea, key, keyLength < 16 ? keyLength : 16);
    Subkeys first{};
    Subkeys second{};
    makeSubkeys(keyArea, first);
    // A key of 9 to 16 bytes takes its second subkey set from bytes 8 to 15, zero-filled past
    // keyLength: keyLength 12 gives four key bytes and four zeros.
    const bool triple = keyLength > 8;
    if (triple)
        makeSubkeys(keyArea + 8, second);

    // Example: length 13 gives 2 blocks; the second takes 5 input bytes and 3 zeros, so output
    // must hold 16 bytes.
    const std::size_t blocks = (length + 7) / 8;
    for (std::size_t b = 0; b < blocks; ++b) {
        unsigned char block[8] = {};
        const std::size_t take = (b + 1) * 8 <= length ? 8 : length - b * 8;
        std::memcpy(block, input + b * 8, take);
        unsigned char result[8];
        if (!triple) {
            cryptBlock(block, result, first, decrypt);
        } else {
            // Two-key triple DES: E(K1) D(K2) E(K1), and D(K1) E(K2) D(K1) back.
            unsigned char a[8];
            unsigned char c[8];
            cryptBlock(block, a, first, decrypt);
            // The middle step runs in the opposite direction, with the second key.
            cryptBlock(a, c, second, !decrypt);
            cryptBlock(c, result, first, decrypt);
        }
        // A full 8 bytes are written even for a partial last block, so output is always a whole
        // number of blocks.
        std::memcpy(output + b * 8, result, 8);
    }
    return true;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

void makeDeviceKey(const std::string &serial, unsigned char key[8])
{
    // substr keeps the whole serial when it is shorter than 32 characters.
    const std::string cut = serial.substr(0, 32);
    for (int i = 0; i < 6; ++i) {
        const auto position = static_cast<std::size_t>(kSerialKeyPositions[i]);
        // A position past the end of the serial gives a 0 key byte.
        key[i] = position < cut.size() ? static_cast<unsigned char>(cut[position]) : 0;
    }
    key[6] = 0;
    key[7] = 0;
}

bool desEncrypt(unsigned char *output, const unsigned char *input, std::size_t length, const unsigned char *key,
                std::size_t keyLength)
{
    return run(output, input, length, key, keyLength, false);
}

bool desDecrypt(unsigned char *output, const unsigned char *input, std::size_t length, const unsigned char *key,
                std::size_t keyLength)
{
    return run(output, input, length, key, keyLength, true);
}

std::string base64Encode(const unsigned char *input, std::size_t length)
{
    std::string out;
    // Four characters per started group of three bytes: 4 input bytes reserve 8.
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        // A short last group is padded: "M" (0x4D) gives v = 0x4D0000, then 'T' and 'Q', then two
        // '=', so "TQ==".
        const std::size_t n = length - i < 3 ? length - i : 3;
        const unsigned v = static_cast<unsigned>(input[i]) << 16 |
                           (n > 1 ? static_cast<unsigned>(input[i + 1]) << 8 : 0u) |
                           (n > 2 ? static_cast<unsigned>(input[i + 2]) : 0u);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += n > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kBase64Alphabet[v & 63] : '=';
    }
    return out;
}

bool base64Decode(const std::string &text, std::string &out)
{
    // On failure out keeps the bytes of the groups decoded before the bad one; an empty text
    // passes and leaves out empty.
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + static_cast<std::size_t>(j)];
            // '=' is accepted only in the last group at positions 2 and 3; at positions 0 or 1 it
            // goes to base64Value and is refused.
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return false; // data after padding
            values[j] = base64Value(c);
            if (values[j] < 0)
                return false;
        }
        const unsigned v = static_cast<unsigned>(values[0]) << 18 | static_cast<unsigned>(values[1]) << 12 |
                           static_cast<unsigned>(values[2]) << 6 | static_cast<unsigned>(values[3]);
        out += static_cast<char>((v >> 16) & 0xFF);
        // One '=' leaves two bytes and two '=' leave one.
        if (padding < 2)
            out += static_cast<char>((v >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(v & 0xFF);
    }
    return true;
}

} // namespace quillon::cipher
