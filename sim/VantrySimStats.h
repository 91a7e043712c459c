#pragma once

// What only the simulated SDK can tell: for tests and benchmarks that link the simulator.

#include "Vantry.h"

#ifdef __cplusplus
extern "C" {
#endif

// The most transfers that were running at once (from SdkUpgrade until their end code) since
// the last reset; a non-zero `reset` starts counting again from those running now.
VANTRY_API int VantrySimTransferPeak(int reset);

// The most transfers that were sending at once (from SdkUpgrade until their last byte went
// out; the device's flashing after it needs no link) since the last reset; a non-zero `reset`
// starts counting again from those sending now.
VANTRY_API int VantrySimSendPeak(int reset);

// The login sessions open now (logged in and neither logged out nor ended by a reboot).
VANTRY_API int VantrySimOpenSessions(void);

// The logins the device with this MAC has answered, accepted or refused, since the LAN was
// loaded (SdkInit from no initialisation); -1 for a MAC not on the LAN.
VANTRY_API int VantrySimLogins(const char *sMac);

#ifdef __cplusplus
}
#endif
