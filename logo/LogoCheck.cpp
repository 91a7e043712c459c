#include "logo/LogoCheck.h"

#include "logo/LogoPicture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace quillon::logo {

namespace {
LogoCheckResult failed(const char *text)
{
    return {false, QCoreApplication::translate("UpgradeLogoWidget", text)};
}
} // namespace

LogoCheckResult checkPicture(LogoSlot slot, const QString &path, std::optional<DecodedPicture> *decoded)
{
    std::optional<DecodedPicture> local;
    std::optional<DecodedPicture> &picture = decoded ? *decoded : local;
    picture.reset();
    // The check needs the verdict and the dimensions only; pixels are kept for a caller that
    // shows the picture.
    const DecodeMode mode = decoded ? DecodeMode::KeepPixels : DecodeMode::CountOnly;
    if (slot == LogoSlot::Boot) {
        if (path.isEmpty())
            return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Please select logo first"));
        // The size comes first, so an oversized file that is not a JPEG reports the size.
        if (QFileInfo(path).size() > kMaxBootLogoBytes)
            return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Logo size cannot be greater than 120kb"));
        picture = readJpeg(path, PixelRgb555, mode);
        if (!picture)
            return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Boot logo is abnormal"));
        // The reader already rounds the width down to even.
        if (picture->width > kMaxBootLogoWidth || picture->height > kMaxBootLogoHeight || picture->width == 0 ||
            picture->height == 0)
            return failed(QT_TRANSLATE_NOOP(
                "UpgradeLogoWidget", "Logo cannot be used,please check whether the picture meets the requirements "));
    } else {
        if (path.isEmpty())
            return {true, {}};
        picture = slot == LogoSlot::Close ? readJpeg(path, PixelRgb555, mode) : decodeGif(path, mode);
        if (!picture) {
            switch (slot) {
            case LogoSlot::Loss:
                return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Channel logo is abnormal"));
            case LogoSlot::Close:
                return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Shutdown logo is abnormal"));
            default:
                return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Blind logo is abnormal"));
            }
        }
    }
    return {true, QCoreApplication::translate("UpgradeLogoWidget", "Logo meets requirements")};
}

LogoCheckResult checkBootLogo(const LogoPictures &pictures, int nType)
{
    // The check's order: boot, channel background (video loss), shutdown, blind.
    const std::pair<LogoSlot, const QString *> order[] = {{LogoSlot::Boot, &pictures.boot},
                                                          {LogoSlot::Loss, &pictures.loss},
                                                          {LogoSlot::Close, &pictures.close},
                                                          {LogoSlot::Blind, &pictures.blind}};
    for (const auto &[slot, path] : order) {
        LogoCheckResult result = checkPicture(slot, *path);
        if (!result.ok)
            return result;
    }
    if (nType == 0)
        return {true, QCoreApplication::translate("UpgradeLogoWidget", "Logo meets requirements")};
    return {true, {}};
}

} // namespace quillon::logo
