/*
 * Creates one TUN network interface for the process and configures it with ioctl calls. The device
 * record and the interface name are file-wide state without a lock, so calls must not overlap. The
 * name is stored first because the later address, flag and MTU requests find the interface by it.
 */
#include "apps/pelcast/opentun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
TunDevice device {};
char interfaceName[IFNAMSIZ] {};

bool parse(const char *text, in_addr *out)
{
    return text && ::inet_pton(AF_INET, text, out) == 1;
}

bool setAddress(int sock, unsigned long request, const in_addr &address)
{
    ifreq req {};
    // Copying one byte less than the zeroed field holds keeps the name terminated.
    std::strncpy(req.ifr_name, interfaceName, IFNAMSIZ - 1);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    sin.sin_addr = address;
    std::memcpy(&req.ifr_addr, &sin, sizeof sin);
    return ::ioctl(sock, request, &req) == 0;
}
} // namespace

extern "C" TunDevice *OpenTun(const char *localAddress, const char *netmask, const char *)
{
    if (device.hDevice != 0)
        return &device;
    in_addr local {}, mask {};
    if (!parse(localAddress, &local) || !parse(netmask, &mask))
        return nullptr;
    int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (fd == 0) {
        // 0 means "no device" in the record.
        const int other = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        fd = other;
        if (fd < 0)
            return nullptr;
    }
    // The name is left empty, so the kernel picks one and writes it back into req. IFF_NO_PI
    // leaves out the extra header before each packet.
    ifreq req {};
    req.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(fd, TUNSETIFF, &req) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::memcpy(interfaceName, req.ifr_name, IFNAMSIZ);
    interfaceName[IFNAMSIZ - 1] = '\0';
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The address goes before the netmask, because Linux refuses a mask on an interface that has
    // no address.
    bool ok = sock >= 0 && setAddress(sock, SIOCSIFADDR, local) && setAddress(sock, SIOCSIFNETMASK, mask);
    if (ok) {
        ifreq flags {};
        std::strncpy(flags.ifr_name, interfaceName, IFNAMSIZ - 1);
        // The current flags are read first so that the added bits do not wipe the others.
        ok = ::ioctl(sock, SIOCGIFFLAGS, &flags) == 0;
        flags.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ok && ::ioctl(sock, SIOCSIFFLAGS, &flags) == 0;
    }
    // An MTU that cannot be read does not fail the opening; the record then carries 1.
    std::uint16_t mtu = 1;
    if (ok) {
        ifreq m {};
        std::strncpy(m.ifr_name, interfaceName, IFNAMSIZ - 1);
        if (::ioctl(sock, SIOCGIFMTU, &m) == 0)
            mtu = std::uint16_t(m.ifr_mtu);
    }
    if (sock >= 0)
        ::close(sock);
    // Closing the descriptor also removes the interface, as it was not made persistent.
    if (!ok) {
        ::close(fd);
        interfaceName[0] = '\0';
        return nullptr;
    }
    device.hDevice = fd;
    device.mtu = mtu;
    return &device;
}

namespace Pelcast {
// Zeroing the handle lets the next OpenTun() create a new device; the name stays as it was.
void closeTun(TunDevice **record)
{
    if (!record || !*record || (*record)->hDevice == 0)
        return;
    ::close((*record)->hDevice);
    (*record)->hDevice = 0;
    (*record)->mtu = 0;
}

const char *openTunName()
{
    return interfaceName;
}
} // namespace Pelcast
