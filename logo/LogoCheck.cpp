#include "logo/LogoCheck.h"

#include "logo/LogoPicture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <system_error>
#include <thread>
#include <utility>

namespace quillon::logo {

namespace {
LogoCheckResult failed(const char *text)
{
    return {false, QCoreApplication::translate("UpgradeLogoWidget", text), {}};
}

// The reason a picture failed, for the faults an operator could not tell from the picture
// itself: it looks right in a viewer that shows what it can, yet would break on the device.
QString faultReason(PictureFault fault)
{
    switch (fault) {
    case PictureFault::EndsEarly:
        return QCoreApplication::translate("UpgradeLogoWidget",
                                           "The picture is cut off: the file ends before it does.");
    case PictureFault::TooManyScans:
        return QCoreApplication::translate("UpgradeLogoWidget", "The picture has more than %1 scans.")
            .arg(kMaxJpegScans);
    case PictureFault::TooMuchWork:
        return QCoreApplication::translate("UpgradeLogoWidget", "The picture's scans take too much work to decode.");
    default:
        return {};
    }
}

// A picture that did not decode: the slot's message, and the reason on its own line.
LogoCheckResult abnormal(const char *text, PictureFault fault)
{
    LogoCheckResult result = failed(text);
    result.reason = faultReason(fault);
    if (!result.reason.isEmpty())
        result.message += QLatin1Char('\n') + result.reason;
    return result;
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
    PictureFault fault = PictureFault::None;
    if (slot == LogoSlot::Boot) {
        if (path.isEmpty())
            return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Please select logo first"));
        // The size comes first, so an oversized file that is not a JPEG reports the size.
        if (QFileInfo(path).size() > kMaxBootLogoBytes)
            return failed(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Logo size cannot be greater than 120kb"));
        picture = readJpeg(path, PixelRgb555, mode, &fault);
        if (!picture)
            return abnormal(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Boot logo is abnormal"), fault);
        // The reader already rounds the width down to even.
        if (picture->width > kMaxBootLogoWidth || picture->height > kMaxBootLogoHeight || picture->width == 0 ||
            picture->height == 0)
            return failed(QT_TRANSLATE_NOOP(
                "UpgradeLogoWidget", "Logo cannot be used,please check whether the picture meets the requirements "));
    } else {
        if (path.isEmpty())
            return {true, {}, {}};
        picture = slot == LogoSlot::Close ? readJpeg(path, PixelRgb555, mode, &fault) : decodeGif(path, mode, &fault);
        if (!picture) {
            switch (slot) {
            case LogoSlot::Loss:
                return abnormal(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Channel logo is abnormal"), fault);
            case LogoSlot::Close:
                return abnormal(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Shutdown logo is abnormal"), fault);
            default:
                return abnormal(QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Blind logo is abnormal"), fault);
            }
        }
    }
    return {true, QCoreApplication::translate("UpgradeLogoWidget", "Logo meets requirements"), {}};
}

LogoCheckResult checkBootLogo(const LogoPictures &pictures, int nType)
{
    // The boot logo, the largest picture, is decoded on a thread of its own beside the others;
    // the first failure in the check's order is reported.
    LogoCheckResult boot;
    std::thread bootCheck;
    try {
        bootCheck = std::thread([&boot, &pictures] { boot = checkPicture(LogoSlot::Boot, pictures.boot); });
    } catch (const std::system_error &) {
        boot = checkPicture(LogoSlot::Boot, pictures.boot);
    }
    // The check's order: boot, channel background (video loss), shutdown, blind.
    const std::pair<LogoSlot, const QString *> others[] = {
        {LogoSlot::Loss, &pictures.loss}, {LogoSlot::Close, &pictures.close}, {LogoSlot::Blind, &pictures.blind}};
    LogoCheckResult firstFailure{true, {}, {}};
    for (const auto &[slot, path] : others) {
        LogoCheckResult result = checkPicture(slot, *path);
        if (!result.ok) {
            firstFailure = std::move(result);
            break;
        }
    }
    if (bootCheck.joinable())
        bootCheck.join();
    if (!boot.ok)
        return boot;
    if (!firstFailure.ok)
        return firstFailure;
    if (nType == 0)
        return {true, QCoreApplication::translate("UpgradeLogoWidget", "Logo meets requirements"), {}};
    return {true, {}, {}};
}

} // namespace quillon::logo
