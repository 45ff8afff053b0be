#pragma once

// Switches this process's effective CAP_NET_ADMIN off and on again (it stays
// permitted), so a test can see the roads of a user without it.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Caps {
inline bool setNetAdmin(bool on)
{
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << (CAP_NET_ADMIN % 32);
    if (on)
        data[CAP_NET_ADMIN / 32].effective |= bit;
    else
        data[CAP_NET_ADMIN / 32].effective &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}
} // namespace Caps
