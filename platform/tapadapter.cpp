/*
 * Finds, creates and addresses Linux TAP interfaces and carries Ethernet frames through one of
 * them. The static functions keep no state: they read sysfs, ask the kernel or run the "ip"
 * command. An object holds at most one descriptor, which open() attaches to an existing interface
 * and close() gives up; in between, next() and inject() move one frame per call. A mutex guards
 * the descriptor, but next() releases it before waiting, so a quiet interface does not hold up
 * inject().
 */
#include "platform/tapadapter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// A read from the tun device returns one frame and cuts off what does not fit, so the buffer is
// far larger than a usual Ethernet frame.
constexpr int MaxFrame = 65536 + 64;

QString userName()
{
    // An account without a passwd entry is given by its numeric id instead.
    passwd *pw = ::getpwuid(::getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::getuid());
}
} // namespace

TapAdapter::TapAdapter() = default;

TapAdapter::~TapAdapter()
{
    close();
}

QStringList TapAdapter::tapInterfaces()
{
    QStringList out;
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString &name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile flags(net.filePath(name + QStringLiteral("/tun_flags")));
        if (!flags.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        // Base 0 follows the prefix, so "0x1002" is read as hex. Its IFF_TAP bit (2) is set and
        // the interface is listed; "0x1001" is a TUN device and is skipped.
        const uint value = flags.readAll().trimmed().toUInt(&ok, 0);
        if (ok && (value & IFF_TAP) && interfaceExists(name))
            out.append(name);
    }
    return out;
}

bool TapAdapter::isValidInterfaceName(const QString &name)
{
    // IFNAMSIZ is 16 and counts the terminating zero, so the longest name has 15 characters.
    if (name.isEmpty() || name.size() >= IFNAMSIZ || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-')
            && c != QLatin1Char('.'))
            return false;
    }
    // A leading hyphen could make "ip" take the name for an option.
    return !name.startsWith(QLatin1Char('-'));
}

bool TapAdapter::interfaceExists(const QString &name)
{
    if (!isValidInterfaceName(name))
        return false;
    // The interfaces of this process's network namespace.
    return ::if_nametoindex(name.toLatin1().constData()) != 0;
}

bool TapAdapter::hasNetAdmin()
{
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    // Version 3 sets are 64 bits wide and come as two 32-bit words. CAP_NET_ADMIN is 12, so it is
    // bit 12 of word 0.
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32));
}

QString TapAdapter::missingAdapterText(const QString &name)
{
    return QStringLiteral("No TAP network interface \"%1\" was found. Ask an administrator to make it once "
                          "for your account with: ip tuntap add dev %1 mode tap user %2")
        .arg(name, userName());
}

bool TapAdapter::runIp(const QStringList &arguments, QString *output)
{
    QProcess ip;
    ip.setProcessChannelMode(QProcess::MergedChannels);
    ip.start(QStringLiteral("ip"), arguments);
    // Blocks the calling thread, for up to 5 seconds to start and 10 more to finish.
    bool ok = ip.waitForStarted(5000) && ip.waitForFinished(10000);
    const QString text = QString::fromLocal8Bit(ip.readAll()).trimmed();
    if (!ok) {
        ip.kill();
        ip.waitForFinished(1000);
    }
    ok = ok && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    // On failure the message holds the arguments and what the command printed, or Qt's own error
    // text when it printed nothing.
    if (output)
        *output = ok ? text : QStringLiteral("ip %1: %2").arg(arguments.join(QLatin1Char(' ')), text.isEmpty() ? ip.errorString() : text);
    return ok;
}

bool TapAdapter::ensureInterface(const QString &name, QString *error)
{
    if (!isValidInterfaceName(name)) {
        *error = QStringLiteral("bad interface name");
        return false;
    }
    if (interfaceExists(name))
        return true;
    if (!hasNetAdmin()) {
        *error = missingAdapterText(name);
        return false;
    }
    // The "user" argument lets this account attach later without the capability.
    return runIp({ QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("dev"), name,
                   QStringLiteral("mode"), QStringLiteral("tap"), QStringLiteral("user"), userName() },
                 error);
}

bool TapAdapter::readdress(const QString &name, const std::array<quint8, 6> &mac,
                           const std::array<quint8, 4> &ip, QString *error)
{
    if (!interfaceExists(name)) {
        *error = QStringLiteral("no interface \"%1\"").arg(name);
        return false;
    }
    if (!hasNetAdmin()) {
        *error = QStringLiteral("Giving \"%1\" the panel's address needs the CAP_NET_ADMIN capability; "
                                "it was not changed.").arg(name);
        return false;
    }
    const QString macText = QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                                              mac[4], mac[5]);
    const QString address = QString::asprintf("%u.%u.%u.%u/24", ip[0], ip[1], ip[2], ip[3]);
    const QString broadcast = QString::asprintf("%u.%u.%u.255", ip[0], ip[1], ip[2]);
    const QList<QStringList> steps {
        { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("dev"), name, QStringLiteral("down") },
        { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("dev"), name, QStringLiteral("address"), macText },
        { QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"), name },
        { QStringLiteral("addr"), QStringLiteral("add"), address, QStringLiteral("broadcast"), broadcast,
          QStringLiteral("dev"), name },
        { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("dev"), name, QStringLiteral("up") },
    };
    for (const QStringList &step : steps) {
        if (!runIp(step, error))
            return false;
    }
    return true;
}

bool TapAdapter::open(const QString &name, QString *error)
{
    std::lock_guard<std::mutex> g(lock);
    if (fd >= 0) {
        *error = QStringLiteral("already open");
        return false;
    }
    if (!isValidInterfaceName(name)) {
        *error = QStringLiteral("bad interface name");
        return false;
    }
    // Attaching to a missing name would make a new, unconfigured interface.
    if (!interfaceExists(name)) {
        *error = QStringLiteral("no interface \"%1\"").arg(name);
        return false;
    }
    // Close-on-exec keeps child processes such as "ip" from inheriting the descriptor and holding
    // the interface attached.
    const int f = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) {
        *error = QStringLiteral("/dev/net/tun: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ifreq req {};
    // Without IFF_NO_PI each frame would carry a 4-byte header in front of the Ethernet header.
    req.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::strncpy(req.ifr_name, name.toLatin1().constData(), IFNAMSIZ - 1);
    if (::ioctl(f, TUNSETIFF, &req) != 0) {
        *error = QStringLiteral("attach %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(f);
        return false;
    }
    // Stored only after the attach succeeded, so fd >= 0 means attached.
    fd = f;
    ifName = name;
    return true;
}

void TapAdapter::close()
{
    std::lock_guard<std::mutex> g(lock);
    if (fd >= 0)
        ::close(fd);
    // ifName is kept, so name() still gives the last interface after closing.
    fd = -1;
}

bool TapAdapter::isOpen() const
{
    std::lock_guard<std::mutex> g(lock);
    return fd >= 0;
}

int TapAdapter::next(QByteArray *frame, int timeoutMs)
{
    int f;
    {
        std::lock_guard<std::mutex> g(lock);
        f = fd;
    }
    if (f < 0)
        return -1;
    pollfd p { f, POLLIN, 0 };
    const int n = ::poll(&p, 1, timeoutMs);
    if (n == 0)
        return 0;
    // An interrupted wait counts as a time-out, so 0 can come back before timeoutMs has passed.
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    frame->resize(MaxFrame);
    const ssize_t got = ::read(f, frame->data(), size_t(frame->size()));
    if (got < 0) {
        frame->clear();
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    }
    frame->resize(int(got));
    return 1;
}

bool TapAdapter::inject(const char *frame, int length)
{
    std::lock_guard<std::mutex> g(lock);
    if (fd < 0 || length <= 0)
        return false;
    // A frame goes out whole or counts as refused; the rest of a short write is not sent later.
    return ::write(fd, frame, size_t(length)) == ssize_t(length);
}
