#include "logo/LogoCheck.h"

#include "logo/LogoPicture.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quillon::logo {

namespace {
LogoCheckResult failed(const char *text)
{
    return {false, QCoreApplication::translate("UpgradeLogoWidget", text)};
}
} // namespace

LogoCheckResult checkBootLogo(const LogoPictures &pictures, int nType)
{
    if (pictures.boot.isEmpty())
        return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Please select logo first"));
    // The size comes first, so an oversized file that is not a JPEG reports the size.
    if (QFileInfo(pictures.boot).size() > kMaxBootLogoBytes)
        return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Logo size cannot be greater than 120kb"));
    // The check needs the verdict and the dimensions only: the decoders keep no pixels.
    {
        const auto boot = readJpeg(pictures.boot, PixelRgb555, DecodeMode::CountOnly);
        if (!boot)
            return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Boot logo is abnormal"));
        // The reader already rounds the width down to even.
        if (boot->width > kMaxBootLogoWidth || boot->height > kMaxBootLogoHeight || boot->width == 0 ||
            boot->height == 0)
            return failed(QT_TRANSLATE_NOOP(
                "UpgradeLogoWidget", "Logo cannot be used,please check whether the picture meets the requirements "));
    }
    if (!pictures.loss.isEmpty() && !decodeGif(pictures.loss, DecodeMode::CountOnly))
        return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Channel logo is abnormal"));
    if (!pictures.close.isEmpty() && !readJpeg(pictures.close, PixelRgb555, DecodeMode::CountOnly))
        return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Shutdown logo is abnormal"));
    if (!pictures.blind.isEmpty() && !decodeGif(pictures.blind, DecodeMode::CountOnly))
        return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Blind logo is abnormal"));
    if (nType == 0)
        return {true, QCoreApplication::translate("UpgradeLogoWidget", "Logo meets requirements")};
    return {true, {}};
}

} // namespace quillon::logo
