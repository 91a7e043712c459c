/*
 * Vantry device SDK: the C interface through which the program reaches devices.
 *
 * The program uses these operations and nothing else of the library. Texts are
 * zero-terminated 8-bit strings in the local code page. A login handle is a 32-bit
 * signed integer, valid when greater than 0; an upgrade handle is a separate integer.
 * Every operation may be called from any thread at once; the library holds no lock
 * of its own while it calls back.
 *
 * Records cross this interface as byte blocks. All multi-byte numbers inside them are
 * little-endian; the offsets below are the only fields the program reads or writes.
 */
#ifndef VANTRY_H
#define VANTRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VANTRY_API __declspec(dllimport)
#define VANTRY_CALL __stdcall
#else
#define VANTRY_API __attribute__((visibility("default")))
#define VANTRY_CALL
#endif

/* ---- Records -------------------------------------------------------------------- */

/* Search record, 560 bytes, filled by SdkSearchDevice. */
enum {
    SDK_SEARCH_RECORD_SIZE = 560,
    SDK_SEARCH_MAX_RECORDS = 4096, /* the caller's buffer; the library fills what fits */
    SDK_SEARCH_BUFFER_SIZE = SDK_SEARCH_RECORD_SIZE * SDK_SEARCH_MAX_RECORDS, /* 2293760 */

    SEARCH_OFF_HOSTNAME = 0, /* 64 bytes, zero-terminated */
    SEARCH_LEN_HOSTNAME = 64,
    SEARCH_OFF_IP = 64,      /* 4 bytes, first part first */
    SEARCH_OFF_MASK = 68,    /* 4 bytes */
    SEARCH_OFF_GATEWAY = 72, /* 4 bytes */
    SEARCH_OFF_VALUES = 236, /* eight signed 32-bit values */
    SEARCH_LEN_VALUES = 32,
    SEARCH_OFF_TCP_PORT = 240, /* the second of the eight values: the login port */
    SEARCH_OFF_FLAG = 268,     /* one byte */
    SEARCH_OFF_MAC = 269,      /* 32 bytes, "xx:xx:xx:xx:xx:xx", zero-terminated */
    SEARCH_LEN_MAC = 32,
    SEARCH_OFF_CLOUD_ID = 301, /* 32 bytes, may be empty */
    SEARCH_LEN_CLOUD_ID = 32,
    SEARCH_OFF_DEV_TYPE = 340, /* 32-bit, 0 to 5 */
    SEARCH_OFF_VERSION = 344,  /* zero-terminated, up to the build date */
    SEARCH_LEN_VERSION = 128,
    SEARCH_OFF_BUILD_YEAR = 472, /* 32-bit each */
    SEARCH_OFF_BUILD_MONTH = 476,
    SEARCH_OFF_BUILD_DAY = 480
};

/* The search record as one value, so that it can travel in queued signals. */
typedef struct SDK_CONFIG_NET_COMMON_V2
{
    unsigned char bytes[SDK_SEARCH_RECORD_SIZE];
} SDK_CONFIG_NET_COMMON_V2;

/* Network block: 144 bytes when read with command 20, 400 bytes when written over the net. */
enum {
    NET_BLOCK_READ_SIZE = 144,
    NET_BLOCK_SIZE = 400,

    NET_OFF_HOSTNAME = 0, /* 64 bytes */
    NET_OFF_IP = 64,      /* 4 bytes */
    NET_OFF_MASK = 68,    /* 4 bytes */
    NET_OFF_GATEWAY = 72, /* 4 bytes */
    NET_OFF_VALUES = 76,  /* the eight 32-bit values of the search record */
    NET_OFF_TCP_PORT = 80,
    NET_OFF_FLAG = 108, /* one byte */
    NET_OFF_MAC = 109,  /* 32 bytes, the device's MAC text */
    NET_LEN_MAC = 32,
    NET_OFF_PC_MAC = 269,     /* the operator PC's MAC text, written only by the IP change */
    NET_OFF_CHANGE_FLAG = 304 /* 32-bit, set to 1 by the IP change */
};

/* Device information block, 832 bytes, filled by SdkLogin. */
enum {
    DEVICE_INFO_SIZE = 832,

    DEVINFO_OFF_SOFTWARE_VERSION = 0, /* 64 bytes */
    DEVINFO_LEN_SOFTWARE_VERSION = 64,
    DEVINFO_OFF_HARDWARE_VERSION = 64, /* 64 bytes */
    DEVINFO_LEN_HARDWARE_VERSION = 64,
    DEVINFO_OFF_BUILD_YEAR = 192, /* 32-bit each */
    DEVINFO_OFF_BUILD_MONTH = 196,
    DEVINFO_OFF_BUILD_DAY = 200,
    DEVINFO_OFF_CLOUD_ID = 224, /* 64 bytes */
    DEVINFO_LEN_CLOUD_ID = 64,
    DEVINFO_OFF_DEV_TYPE = 332, /* 32-bit */
    DEVINFO_OFF_HARDWARE = 336, /* hardware name, 64 bytes, zero-terminated */
    DEVINFO_LEN_HARDWARE = 64
};

/* Upgrade information record, 264 bytes, read with command 61. */
enum {
    UPGRADE_INFO_SIZE = 264,

    UPINFO_OFF_TEXT = 0,         /* 64 bytes, not used by the program */
    UPINFO_OFF_HARDWARE = 64,    /* 64 bytes, zero-terminated */
    UPINFO_OFF_VENDOR = 128,     /* 64 bytes, zero-terminated */
    UPINFO_OFF_LOGO_START = 192, /* unsigned 32-bit */
    UPINFO_OFF_LOGO_END = 196,   /* unsigned 32-bit */
    UPINFO_OFF_FS_TYPE = 200,    /* 64 bytes, zero-terminated; "squashfs" selects squashfs */
    UPINFO_LEN_TEXT = 64
};

/* App link record, 516 bytes, read with command 186; byte 0 non-zero: the device shows an iOS link. */
enum { APP_LINK_INFO_SIZE = 516, APPLINK_OFF_IOS = 0 };

/* ---- Command numbers -------------------------------------------------------------- */
enum {
    SDK_CMD_NET_COMMON = 20,     /* network block */
    SDK_CMD_CONFIG_IMPORT = 52,  /* import a configuration file */
    SDK_CMD_UPGRADE_INFO = 61,   /* upgrade information record */
    SDK_CMD_APP_LINK = 186,      /* app link record */
    SDK_CMD_PRODUCER_SET = 2160, /* JSON "ProducerInfo" write */
    SDK_CMD_PRODUCER_GET = 2162, /* JSON "ProducerInfo" read */
    SDK_CMD_SHOW_H265X = 1040,   /* JSON "Custom.ShowH265X" */

    SDK_OVERNET_MODE_SET = 1,
    SDK_OVERNET_MODE_RESTORE = 254
};

/* ---- Result codes ----------------------------------------------------------------- */
enum {
    SDK_ERR_NETWORK = 0, /* login: network error */
    SDK_ERR_BUSY = 7,    /* login: system busy */
    SDK_ERR_SDK_NOT_INIT = -10000,
    SDK_ERR_ILLEGAL_PARAM = -10002,
    SDK_ERR_INVALID_HANDLE = -10003,
    SDK_ERR_TIMEOUT = -10005,
    SDK_ERR_PASSWORD = -11301,
    SDK_ERR_NO_USER = -11302,
    SDK_ERR_USER_LOCKED = -11303,
    SDK_ERR_USER_BLACKLISTED = -11304,
    SDK_ERR_USER_LOGGED_IN = -11305,
    SDK_ERR_USER_NOT_LOGGED_IN = -11306,
    SDK_ERR_DEVICE_NOT_FOUND = -11307,
    SDK_ERR_NEED_REBOOT = -11401,
    SDK_ERR_NO_CONFIG = -11501,
    SDK_ERR_UPGRADE_NO_MEMORY = -11804,
    SDK_ERR_UPGRADE_INVALID_PACKET = -11805,
    SDK_ERR_UPGRADE_PART_FAILED = -11806,
    SDK_ERR_UPGRADE_HARDWARE = -11807,
    SDK_ERR_UPGRADE_VENDOR = -11808,
    SDK_ERR_UPGRADE_COMPATIBLE = -11809,
    SDK_ERR_UPGRADE_VERSION = -11810,
    SDK_ERR_UPGRADE_WIFI_DRIVE = -11811
};

/* Upgrade progress: end codes carried in the position argument of the callback. */
enum {
    SDK_UPGRADE_END_SUCCESS = -1,
    SDK_UPGRADE_END_FAILURE = -2,
    SDK_UPGRADE_DEVICE_PROGRESS = -1 /* as total: the position is the device's own 0..100 figure */
};

/* ---- Callbacks -------------------------------------------------------------------- */

/* Disconnect notice; the program always passes none. */
typedef void(VANTRY_CALL *SdkDisconnectCallback)(int32_t lLoginID, char *pchDVRIP, int32_t nDVRPort, void *pUser);

/*
 * Upgrade progress, called on the library's own threads until exactly one end code:
 * (login handle, upgrade handle, total, position, user value). While sending, total is
 * the file size and position the bytes sent; while the device flashes, total is -1 and
 * position its 0..100 figure; at the end position is -1, -2 or an error code below -2.
 */
typedef void(VANTRY_CALL *SdkUpgradeCallback)(int32_t lLoginID, int32_t lUpgradeHandle, int32_t nTotalSize,
                                              int32_t nSendSize, void *pUser);

/* ---- Operations ------------------------------------------------------------------- */

/* Counts initialisations: the library stays usable until the last SdkCleanup. */
VANTRY_API int VANTRY_CALL SdkInit(SdkDisconnectCallback cbDisConnect, void *pUser);
VANTRY_API int VANTRY_CALL SdkSetConnectTime(int32_t nWaitTime, int32_t nTryTimes);
VANTRY_API int VANTRY_CALL SdkCleanup(void);

/* Fills pBuf with up to nBufLen / 560 search records; *pRetLen receives the bytes filled.
 * Returns non-zero on success. Waits at most nSearchTime ms. */
VANTRY_API int VANTRY_CALL SdkSearchDevice(char *pBuf, int32_t nBufLen, int32_t *pRetLen, int32_t nSearchTime);

/* Returns a login handle > 0, or 0 with *pError set to one of the login error codes. */
VANTRY_API int32_t VANTRY_CALL SdkLogin(const char *sDVRIP, uint16_t wDVRPort, const char *sUserName,
                                        const char *sPassword, unsigned char *lpDeviceInfo /* 832 bytes */,
                                        int32_t nType /* 1 */, int32_t *pError);
VANTRY_API int VANTRY_CALL SdkLogout(int32_t lLoginID);

/* The last error code of the calling thread, negative. */
VANTRY_API int32_t VANTRY_CALL SdkGetLastError(void);

/* 0 or more on success, negative on failure (also kept for SdkGetLastError). */
VANTRY_API int32_t VANTRY_CALL SdkGetDevConfig(int32_t lLoginID, uint32_t dwCommand, int32_t nChannelNO,
                                               char *lpOutBuffer, uint32_t dwOutBufferSize, uint32_t *lpBytesReturned,
                                               int32_t nWaitTime);
/* 0 or more on success; -11401: accepted, the device needs a reboot. */
VANTRY_API int32_t VANTRY_CALL SdkSetDevConfig(int32_t lLoginID, uint32_t dwCommand, int32_t nChannelNO,
                                               const char *lpInBuffer, uint32_t dwInBufferSize, int32_t nWaitTime);
/* No login: finds the device by the MAC text in the 400-byte block and gives it the block's
 * address. 0 or 1 done; -10005 timed out; -11401 needs a reboot; anything else failed. */
VANTRY_API int32_t VANTRY_CALL SdkSetConfigOverNet(uint32_t dwCommand, int32_t nMode, char *lpInBuffer,
                                                   uint32_t dwInBufferSize, int32_t nWaitTime);

/* Starts sending the file (path in the local code page); returns an upgrade handle > 0,
 * or 0 or less on failure (then SdkGetLastError). */
VANTRY_API int32_t VANTRY_CALL SdkUpgrade(int32_t lLoginID, const char *sFileName, int32_t nType,
                                          SdkUpgradeCallback cbUpgrade, void *pUser);
VANTRY_API int VANTRY_CALL SdkCloseUpgradeHandle(int32_t lUpgradeHandle);

/* JSON configurations. Get: greater than 0 on success; on failure 0 or a negative error code
 * (also kept for SdkGetLastError), e.g. -11501 when the device lacks the configuration;
 * the reply text is written to lpOutBuffer, its length to *lpBytesReturned. */
VANTRY_API int32_t VANTRY_CALL H264_DVR_GetDevConfig_JsonV2(int32_t lLoginID, const char *szCommandName,
                                                            int32_t nCommand, int32_t nChannelNO, char *lpOutBuffer,
                                                            uint32_t dwOutBufferSize, uint32_t *lpBytesReturned,
                                                            int32_t nWaitTime);
/* Greater than 0 on success. */
VANTRY_API int32_t VANTRY_CALL H264_DVR_SetDevConfig_JsonV2(int32_t lLoginID, const char *szCommandName,
                                                            int32_t nCommand, int32_t nChannelNO,
                                                            const char *lpInBuffer, uint32_t dwInBufferSize,
                                                            int32_t nWaitTime);
/* 1 on success; the device's answer goes to lpOutBuffer (1024 bytes). */
VANTRY_API int32_t VANTRY_CALL H264_DVR_SetDevConfig_JsonV2_EX(int32_t lLoginID, const char *szCommandName,
                                                               int32_t nCommand, int32_t nChannelNO,
                                                               const char *lpInBuffer, uint32_t dwInBufferSize,
                                                               char *lpOutBuffer, int32_t nWaitTime);

#ifdef __cplusplus
}
#endif

#endif /* VANTRY_H */
