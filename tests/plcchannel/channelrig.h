/*
 * Builds the surroundings a channel test runs in and gives the test a hand on both ends of the
 * traffic. prepareFolder() comes first, because script(), lastType() and driverCalls() resolve
 * their exports from the library copies it makes. pointAtRelay() and shortWaits() shape the
 * connection, while openTool() and readTool() act as the programming tool on the port.
 */
#pragma once

// What the channel tests share: a program folder with the scripted driver in
// PlcDrivers/ and a "device.bin" naming it, the port links in a runtime
// folder of their own, settings pointing the channel at a relay peer.

#include "core/applicationconfigmanager.h"
#include "platform/ptypair.h"
#include "plcchannel/plcdownloadpassthrough.h"
#include "tests/support/passthroughpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ChannelRig {

inline QString driverSource(const char *name = "plcdrv_test")
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/PlcDrivers/") + QLatin1String(name) + ".so";
}

// Sets the program folder up; returns false when something is missing.
inline bool prepareFolder(const QTemporaryDir &folder, const QTemporaryDir &runtime)
{
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QDir(folder.path()).mkpath(QStringLiteral("PlcDrivers"));
    // A copy already in place is kept, because QFile::copy() refuses to overwrite; a second call
    // on the same folder therefore succeeds.
    for (const char *name : { "plcdrv_test", "plcdrv_typeonly" }) {
        const QString target = folder.filePath(QStringLiteral("PlcDrivers/%1.so").arg(QLatin1String(name)));
        if (!QFile::exists(target) && !QFile::copy(driverSource(name), target))
            return false;
    }
    QFile bin(folder.filePath(QStringLiteral("device.bin")));
    if (!bin.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Fields 4 and 11 pair a type name with a driver's base name, so choosing FX3U leads to
    // plcdrv_test.
    bin.write("1,Maker,x,FX3U,5,6,7,8,9,10,plcdrv_test,12\n"
              "1,Maker,x,TYPEONLY,5,6,7,8,9,10,plcdrv_typeonly,12\n");
    PLCDownloadPassThrough::setProgramFolder(folder.path());
    return true;
}

// Resolves from the folder's copy, not from driverSource(): a library loaded from another path
// would have its own variables. A failed QVERIFY leaves this helper, not the calling test.
inline void script(const QString &folder, const char *key, const QByteArray &value = QByteArray())
{
    using Fn = void (*)(const char *, const char *);
    auto fn = reinterpret_cast<Fn>(QLibrary::resolve(folder + "/PlcDrivers/plcdrv_test.so", "TestDriverScript"));
    QVERIFY(fn);
    fn(key, value.constData());
}

// Copies the text at once, because the pointer leads into the driver's buffer, which the next
// SetPlcType() replaces.
inline QByteArray lastType(const QString &folder)
{
    using Fn = const char *(*)();
    auto fn = reinterpret_cast<Fn>(QLibrary::resolve(folder + "/PlcDrivers/plcdrv_test.so", "TestDriverLastType"));
    return fn ? QByteArray(fn()) : QByteArray();
}

// Gives -1 when the export cannot be resolved, to keep that apart from zero calls.
inline int driverCalls(const QString &folder)
{
    using Fn = int (*)();
    auto fn = reinterpret_cast<Fn>(QLibrary::resolve(folder + "/PlcDrivers/plcdrv_test.so", "TestDriverCalls"));
    return fn ? fn() : -1;
}

inline void pointAtRelay(const PassThroughPeer &relay)
{
    ApplicationConfigManager::instance()->setData(QStringLiteral("plcRelayHost"), QStringLiteral("127.0.0.1"));
    ApplicationConfigManager::instance()->setData(QStringLiteral("plcRelayPort"), relay.port());
}

inline PLCDownloadPassThrough::Waits shortWaits()
{
    PLCDownloadPassThrough::Waits w;
    w.connect = 3000;
    w.tunnelStart = 100;
    w.afterResult = 50;
    w.publish = 30;
    w.tunnelReopen = 100;
    return w;
}

// The programming tool's end of the pair, opened by path.
inline int openTool(const QString &name)
{
    // O_NONBLOCK keeps a read on an empty port from hanging the test. The caller closes the
    // descriptor.
    return ::open(QFile::encodeName(VirtualSerial::portPath(name)).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

// Returns early once want bytes are in, otherwise whatever came within waitMs. The result can be
// longer than want, since one read takes up to 4096 bytes.
inline QByteArray readTool(int fd, int want, int waitMs = 3000)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < want && t.elapsed() < waitMs) {
        // Objects living in this thread need their events run here, or nothing they send would
        // arrive during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, int(n));
    }
    return got;
}

} // namespace ChannelRig
