#pragma once

// The OEMID cipher shared by the program and the simulated devices: DES as the devices
// implement it (FIPS 46-3 tables, ECB, least-significant-bit-first bit order, no swap of
// the halves after round 16; two-key triple DES for keys longer than 8 bytes) and the
// per-device key built from the serial number. Plain C++, no Qt: the device simulator
// links it too. All state is per call, so any thread may use it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon::cipher {

// Positions in the serial number (the cloud ID, cut to 32 bytes) of the six key characters,
// in key order. The devices use the same positions.
inline constexpr int kSerialKeyPositions[6] = {3, 7, 11, 2, 13, 5};

// Eight key bytes: the six serial characters at kSerialKeyPositions (0 where the serial is
// shorter), then two zero bytes.
void makeDeviceKey(const std::string &serial, unsigned char key[8]);

// Encrypts (length + 7) / 8 blocks of input into output (the last block zero-padded).
// Key: at most 16 bytes taken; 8 or fewer is single DES, more is two-key triple DES.
// False when an argument is missing or length < 1.
bool desEncrypt(unsigned char *output, const unsigned char *input, std::size_t length, const unsigned char *key,
                std::size_t keyLength);
// The inverse of desEncrypt with the same key.
bool desDecrypt(unsigned char *output, const unsigned char *input, std::size_t length, const unsigned char *key,
                std::size_t keyLength);

// Standard Base64 (RFC 4648 alphabet, "=" padding).
std::string base64Encode(const unsigned char *input, std::size_t length);
// False on a character outside the alphabet or a bad length.
bool base64Decode(const std::string &text, std::string &out);

} // namespace quillon::cipher
