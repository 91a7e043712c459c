#pragma once

// Stand-ins for the Windows private-profile functions, on the program's one INI reader and
// writer (IniFile), so they and IniSettings see the same Config.ini. Names and arguments in
// 8-bit text (the local code page), as the callers pass them.

#include <cstdint>

namespace quillon::platform {

// The key's value read as a decimal integer (leading blanks and sign allowed, reading stops
// at the first non-digit; no digits reads as 0); the default when the key is absent.
int GetPrivateProfileIntA(const char *section, const char *key, int defaultValue, const char *fileName);

// Copies the key's value (or the default when absent) into buffer, cut to size - 1 bytes and
// zero-terminated; returns the number of bytes copied, without the terminator.
uint32_t GetPrivateProfileStringA(const char *section, const char *key, const char *defaultValue, char *buffer,
                                  uint32_t size, const char *fileName);

// Writes the key; a null value removes it. Returns non-zero on success.
int WritePrivateProfileStringA(const char *section, const char *key, const char *value, const char *fileName);

} // namespace quillon::platform
