// Simulated device SDK. This first cut keeps only the initialisation count; the simulated LAN
// comes with its own work.
#include "Vantry.h"

#include <atomic>

namespace {
std::atomic<int> g_initCount{0};
thread_local int32_t t_lastError = 0;

int fail(int32_t code)
{
    t_lastError = code;
    return code;
}
} // namespace

extern "C" {

int SdkInit(SdkDisconnectCallback, void *)
{
    return ++g_initCount;
}

int SdkSetConnectTime(int32_t, int32_t)
{
    return 0;
}

int SdkCleanup(void)
{
    int count = g_initCount.load();
    while (count > 0 && !g_initCount.compare_exchange_weak(count, count - 1)) {
    }
    return 0;
}

int SdkSearchDevice(char *, int32_t, int32_t *pRetLen, int32_t)
{
    if (pRetLen)
        *pRetLen = 0;
    return g_initCount > 0 ? 1 : 0;
}

int32_t SdkLogin(const char *, uint16_t, const char *, const char *, unsigned char *, int32_t, int32_t *pError)
{
    if (pError)
        *pError = SDK_ERR_DEVICE_NOT_FOUND;
    fail(SDK_ERR_DEVICE_NOT_FOUND);
    return 0;
}

int SdkLogout(int32_t)
{
    return 0;
}

int32_t SdkGetLastError(void)
{
    return t_lastError;
}

int32_t SdkGetDevConfig(int32_t, uint32_t, int32_t, char *, uint32_t, uint32_t *, int32_t)
{
    return fail(SDK_ERR_INVALID_HANDLE);
}

int32_t SdkSetDevConfig(int32_t, uint32_t, int32_t, const char *, uint32_t, int32_t)
{
    return fail(SDK_ERR_INVALID_HANDLE);
}

int32_t SdkSetConfigOverNet(uint32_t, int32_t, char *, uint32_t, int32_t)
{
    return fail(SDK_ERR_DEVICE_NOT_FOUND);
}

int32_t SdkUpgrade(int32_t, const char *, int32_t, SdkUpgradeCallback, void *)
{
    fail(SDK_ERR_INVALID_HANDLE);
    return 0;
}

int SdkCloseUpgradeHandle(int32_t)
{
    return 0;
}

int32_t H264_DVR_GetDevConfig_JsonV2(int32_t, const char *, int32_t, int32_t, char *, uint32_t, uint32_t *, int32_t)
{
    fail(SDK_ERR_INVALID_HANDLE);
    return 0;
}

int32_t H264_DVR_SetDevConfig_JsonV2(int32_t, const char *, int32_t, int32_t, const char *, uint32_t, int32_t)
{
    return fail(SDK_ERR_INVALID_HANDLE);
}

int32_t H264_DVR_SetDevConfig_JsonV2_EX(int32_t, const char *, int32_t, int32_t, const char *, uint32_t, char *,
                                        int32_t)
{
    return fail(SDK_ERR_INVALID_HANDLE);
}

} // extern "C"
