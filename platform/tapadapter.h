#pragma once

#include "ostrel_platform_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <mutex>

// Stand-in for the TAP-Windows adapter: a Linux TAP interface. The interface
// is made once (`ip tuntap add dev <name> mode tap user <user>`, which needs
// CAP_NET_ADMIN) and is then attached to by its owner through /dev/net/tun.
// The holder of the descriptor reads the frames the PC's stack sends out on
// the interface and writes frames the stack is to receive; the interface has
// a carrier only while it is held.
//
// Commands run with argument lists, never through a shell, and only on names
// the system lists as interfaces.
class OSTREL_PLATFORM_EXPORT TapAdapter
{
public:
    TapAdapter();
    ~TapAdapter();
    TapAdapter(const TapAdapter &) = delete;
    TapAdapter &operator=(const TapAdapter &) = delete;

    // Interfaces of this network namespace with IFF_TAP in their tun_flags.
    static QStringList tapInterfaces();
    static bool interfaceExists(const QString &name);
    static bool isValidInterfaceName(const QString &name);
    static bool hasNetAdmin();
    // What is missing and how to provide it (no root is asked for here).
    static QString missingAdapterText(const QString &name);

    // Makes the TAP interface for the current user when it is missing.
    static bool ensureInterface(const QString &name, QString *error);
    // Gives the interface the MAC, the address/24 and brings it up; adds no
    // route beyond the subnet's own. Needs CAP_NET_ADMIN.
    static bool readdress(const QString &name, const std::array<quint8, 6> &mac,
                          const std::array<quint8, 4> &ip, QString *error);
    // Runs "ip" with these arguments; the output (stdout and stderr) or why it failed.
    static bool runIp(const QStringList &arguments, QString *output);

    bool open(const QString &name, QString *error);
    void close();
    bool isOpen() const;
    QString name() const { return ifName; }

    // Waits up to timeoutMs for one outgoing frame: 1 with a frame, 0 on time-out,
    // -1 on error or when closed.
    int next(QByteArray *frame, int timeoutMs);
    // Hands one frame to the PC's stack; false when closed or refused.
    bool inject(const char *frame, int length);

private:
    mutable std::mutex lock;
    int fd = -1;
    QString ifName;
};
