#include "upgrade/UpgradeOemid.h"

namespace quillon::upgrade {

OemidSource readUpgradeOemidSource()
{
    // Until the OEMID source reader is part of the build there is nothing to write.
    OemidSource source;
    source.status = QStringLiteral("nofile");
    return source;
}

std::function<bool(device::RowAccess &, DEV_INFO &)> makeOemidProvision(const OemidStep &)
{
    return [](device::RowAccess &, DEV_INFO &) { return false; };
}

} // namespace quillon::upgrade
