// A second process on the same simulated LAN, for the state tests. Reads VANTRY_FLEET and
// VANTRY_STATE like any program using the library.
//   sim_state_helper search           one line per record: MAC IP VERSION
//   sim_state_helper setip MAC IP     over-net IP change; prints the result
//   sim_state_helper oemid IP         login as admin, prints the ProducerInfo reply
#include "Vantry.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(20, 1);
    int rc = 0;
    if (std::strcmp(argv[1], "search") == 0) {
        std::vector<char> buffer(SDK_SEARCH_BUFFER_SIZE);
        int32_t filled = 0;
        SdkSearchDevice(buffer.data(), SDK_SEARCH_BUFFER_SIZE, &filled, 1000);
        for (int32_t at = 0; at + SDK_SEARCH_RECORD_SIZE <= filled; at += SDK_SEARCH_RECORD_SIZE) {
            const auto *r = reinterpret_cast<const unsigned char *>(buffer.data() + at);
            std::printf("%s %u.%u.%u.%u %s\n", r + SEARCH_OFF_MAC, r[SEARCH_OFF_IP], r[SEARCH_OFF_IP + 1],
                        r[SEARCH_OFF_IP + 2], r[SEARCH_OFF_IP + 3], r + SEARCH_OFF_VERSION);
        }
    } else if (std::strcmp(argv[1], "setip") == 0 && argc == 4) {
        std::vector<char> block(NET_BLOCK_SIZE, '\0');
        std::strncpy(block.data() + NET_OFF_MAC, argv[2], NET_LEN_MAC - 1);
        if (inet_pton(AF_INET, argv[3], block.data() + NET_OFF_IP) != 1)
            rc = 2;
        else
            std::printf("%d\n", SdkSetConfigOverNet(SDK_CMD_NET_COMMON, SDK_OVERNET_MODE_SET, block.data(),
                                                    NET_BLOCK_SIZE, 20000));
    } else if (std::strcmp(argv[1], "oemid") == 0 && argc == 3) {
        unsigned char info[DEVICE_INFO_SIZE];
        int32_t error = 0;
        const int32_t handle = SdkLogin(argv[2], 34567, "admin", "", info, 1, &error);
        std::vector<char> reply(10240, '\0');
        uint32_t length = 0;
        if (handle <= 0 || H264_DVR_GetDevConfig_JsonV2(handle, "ProducerInfo", SDK_CMD_PRODUCER_GET, -1, reply.data(),
                                                        10240, &length, 1000) <= 0)
            rc = 1;
        else
            std::fputs(reply.data(), stdout);
        SdkLogout(handle);
    } else {
        rc = 2;
    }
    SdkCleanup();
    return rc;
}
