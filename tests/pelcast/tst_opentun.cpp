/*
 * Checks OpenTun against the real kernel, and the program's symbol table. main() first tries to
 * move the process into a network namespace of its own, where a device can be made without
 * touching the machine's interfaces; the outcome is kept in a string that opensAndConfigures()
 * looks at before it starts. The device is then judged from outside through the ip command. The
 * symbol check needs no namespace and runs either way.
 */
#include "apps/pelcast/opentun.h"
#include "platform/tapadapter.h"
#include "tests/support/fixture.h"
#include "tests/support/requiredtools.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>

// OpenTun in a network namespace of the test's own (made in main()), and the
// program's exported symbols.
namespace {
const TestSupport::Fixture fixture;
// Empty means the namespace is ready; otherwise it holds the reason why not.
QString namespaceProblem = QStringLiteral("not tried");

void makeNamespace()
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        namespaceProblem = QStringLiteral("no network namespace (needs CAP_NET_ADMIN): %1").arg(qt_error_string(errno));
        return;
    }
    // The mounts are made private first, or the new sysfs could spread to the system outside. It
    // is mounted afresh because sysfs shows the network devices of the namespace it was mounted
    // in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        namespaceProblem = QStringLiteral("cannot mount sysfs in the namespace: %1").arg(qt_error_string(errno));
        return;
    }
    namespaceProblem.clear();
}

QString ip(const QStringList &args)
{
    QString out;
    TapAdapter::runIp(args, &out);
    return out;
}
} // namespace

class TestOpenTun : public QObject
{
    Q_OBJECT
private slots:
    void exportsOnlyOpenTun()
    {
        QProcess nm;
        nm.start("nm", { "-D", "--defined-only", PELCAST_PROGRAM });
        QVERIFY(nm.waitForFinished(10000));
        QStringList names;
        for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
            // A symbol line has address, type and name, as in "0000 T OpenTun"; lines of another
            // shape are passed over.
            const QList<QByteArray> parts = line.simplified().split(' ');
            // Text and data symbols; the linker's own markers are not exports.
            if (parts.size() == 3 && QByteArray("TtDdBb").contains(parts.at(1)) && !parts.at(2).startsWith("_"))
                names << QString::fromLatin1(parts.at(2));
        }
        QCOMPARE(names, QStringList() << "OpenTun");
    }

    void opensAndConfigures()
    {
        if (!namespaceProblem.isEmpty())
            OSTREL_MISSING_PRIVILEGE(qPrintable(namespaceProblem));
        // An address that does not parse gives null, not 255.255.255.255.
        QVERIFY(!OpenTun("10.0.0.256", "255.255.255.0", "10.0.0.1"));
        QVERIFY(!OpenTun("10.0.0.2", "mask", "10.0.0.1"));
        QVERIFY(!OpenTun(nullptr, "255.255.255.0", "10.0.0.1"));
        TunDevice *dev = OpenTun("10.0.0.2", "255.255.255.0", "10.0.0.1");
        QVERIFY(dev);
        QVERIFY(dev->hDevice > 0);
        QCOMPARE(int(dev->mtu), 1500);
        const QString name = QString::fromLatin1(Pelcast::openTunName());
        const QString shown = ip({ "addr", "show", "dev", name });
        QVERIFY2(shown.contains("inet 10.0.0.2/24"), qPrintable(shown));
        QVERIFY2(shown.contains(",UP"), qPrintable(shown));
        QVERIFY(ip({ "link", "show", "dev", name }).contains("POINTOPOINT"));
        // A second call keeps the first addresses.
        QCOMPARE(OpenTun("10.1.0.2", "255.255.0.0", "10.1.0.1"), dev);
        QVERIFY(ip({ "addr", "show", "dev", name }).contains("inet 10.0.0.2/24"));
        Pelcast::closeTun(&dev);
        // The record stays readable after the close, with hDevice back at 0.
        QCOMPARE(dev->hDevice, 0);
        // After the close a call opens again.
        TunDevice *again = OpenTun("10.2.0.2", "255.255.255.0", "10.2.0.1");
        QVERIFY(again);
        QVERIFY(ip({ "addr", "show", "dev", QString::fromLatin1(Pelcast::openTunName()) }).contains("inet 10.2.0.2/24"));
        Pelcast::closeTun(&again);
    }
};

int main(int argc, char **argv)
{
    // Before the application object: unshare() moves only the calling thread, so a thread started
    // earlier would stay in the old namespace, while later threads and child processes inherit the
    // new one.
    makeNamespace();
    QCoreApplication app(argc, argv);
    TestOpenTun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_opentun.moc"
