#pragma once

namespace quillon::device {

// Registers the record types that cross threads in queued signals. Safe to call repeatedly.
void registerDeviceMetaTypes();

} // namespace quillon::device
