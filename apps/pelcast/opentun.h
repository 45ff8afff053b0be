#pragma once

#include <cstdint>

extern "C" {

// The tunnel device record OpenTun hands out: the open device's handle (the
// descriptor; 0 while none is open) and its MTU.
struct TunDevice
{
    std::int32_t hDevice;
    std::uint16_t mtu;
};

// Opens a point-to-point (TUN) interface through /dev/net/tun, gives it the
// local address and netmask, brings it up and reads its MTU. The DHCP server
// address is not used here: Linux has no driver-side DHCP answering, so that
// step is a no-op. An address that does not parse gives null. A second call
// after a success returns the same record, whatever its arguments.
__attribute__((visibility("default"))) TunDevice *OpenTun(const char *localAddress, const char *netmask,
                                                          const char *dhcpServer);
}

namespace Pelcast {
// Closes the record's device (not exported; nothing calls it but tests).
void closeTun(TunDevice **device);
// The name of the interface the last successful OpenTun made.
const char *openTunName();
} // namespace Pelcast
