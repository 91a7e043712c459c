#pragma once

// The logo picture check run before a logo package is built.

#include "logo/LogoPicture.h"

#include <QString>

#include <optional>

namespace quillon::logo {

// The four chosen pictures; an empty path means "not chosen".
struct LogoPictures
{
    QString boot;  // JPEG, mandatory
    QString close; // shutdown logo, JPEG
    QString loss;  // video-loss (channel background) logo, GIF
    QString blind; // blind logo, GIF
};

// Boot logo limits.
inline constexpr qint64 kMaxBootLogoBytes = 120000; // the message says "120kb"
inline constexpr int kMaxBootLogoWidth = 800;
inline constexpr int kMaxBootLogoHeight = 600;

struct LogoCheckResult
{
    bool ok = false;
    // Translated text for the "Tips" box; empty when nothing is to be shown (a silent pass).
    // A picture that is cut off or asks for too much work has its reason on a second line.
    QString message;
    QString reason; // that reason alone (translated); empty for the other results
};

// The four picture slots of the logo tab, in the order of LogoPictures.
enum class LogoSlot { Boot, Close, Loss, Blind };

// The check of one slot's picture, as checkBootLogo runs it: the boot logo's size and
// dimension limits, or for the others whether it decodes. A pass carries "Logo meets
// requirements"; an empty path passes silently except for the boot logo. When decoded is
// given, it receives the decoded picture (pixels kept) whenever the picture decodes.
LogoCheckResult checkPicture(LogoSlot slot, const QString &path, std::optional<DecodedPicture> *decoded = nullptr);

// Checks the pictures and reports the first failure in the fixed order (the boot logo is
// checked on a thread of its own beside the others). nType 0 reports a
// pass with "Logo meets requirements"; any other value passes silently. Failures always carry
// their message. The caller shows it.
LogoCheckResult checkBootLogo(const LogoPictures &pictures, int nType);

} // namespace quillon::logo
