/*
 * Checks how the capture start-up answers when there is no TAP interface: initPcap() gives -2,
 * with a message box in the main program's variant and none in the backend's. makeNamespace() runs
 * before Qt starts and leaves its outcome in namespaceProblem, which initTestCase() reads to
 * decide whether the tests can run.
 */
#include "tests/support/guitest.h"
#include "platform/tapadapter.h"
#include "plcchannel/pcapoperator.h"
#include "tests/support/requiredtools.h"

#include <QApplication>
#include <QTest>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

// Where the Windows program offered its installers, the capture relay names
// what is missing and how to provide it. Runs in a network namespace of its
// own (made in main()) without a TAP interface, with CAP_NET_ADMIN switched
// off as a user without it has.
namespace {
const TestSupport::Fixture fixture;
// Empty means the namespace is ready; any other text is the reason reported in initTestCase().
QString namespaceProblem = QStringLiteral("not tried");

void makeNamespace()
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        namespaceProblem = QStringLiteral("no network namespace (needs CAP_NET_ADMIN): %1").arg(qt_error_string(errno));
        return;
    }
    // Mounts are made private first, so that the new sysfs does not spread to the host. The fresh
    // mount is needed because a sysfs shows the interfaces of the namespace it was mounted in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        namespaceProblem = QStringLiteral("cannot mount sysfs in the namespace: %1").arg(qt_error_string(errno));
        return;
    }
    namespaceProblem.clear();
}

// Changes the effective set and leaves the permitted one alone, which is what lets
// cleanupTestCase() switch the capability on again. The current sets are read first so that the
// other capabilities stay as they are.
bool setNetAdmin(bool on)
{
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // Version 3 spreads the capabilities over two 32-bit words; CAP_NET_ADMIN is 12, so this is
    // bit 12 of word 0.
    const unsigned bit = 1u << (CAP_NET_ADMIN % 32);
    data[CAP_NET_ADMIN / 32].effective = on ? data[CAP_NET_ADMIN / 32].effective | bit
                                            : data[CAP_NET_ADMIN / 32].effective & ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}
} // namespace

class TestInstallerOffer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!namespaceProblem.isEmpty())
            OSTREL_MISSING_PRIVILEGE(qPrintable(namespaceProblem));
        TestSupport::Fixture::useSettings("tst_installeroffer");
        QVERIFY(setNetAdmin(false));
        QVERIFY(!TapAdapter::hasNetAdmin());
    }
    void cleanupTestCase()
    {
        setNetAdmin(true);
    }

    void missingAdapterIsNamed()
    {
        QVERIFY(TapAdapter::tapInterfaces().isEmpty());
        QVERIFY(!PCapOperator::isTapAdapterInstalled());
        TestSupport::ModalAnswerer answers;
        // Arranged before initPcap(), since a modal box would otherwise hold that call with nobody
        // to close it.
        auto box = answers.acceptBox();
        QCOMPARE(PCapOperator::instance()->initPcap(), -2);
        QVERIFY(answers.wait());
        QVERIFY2(box->text.contains("No TAP network interface \"ostreltap0\""), qPrintable(box->text));
        QVERIFY2(box->text.contains("ip tuntap add dev ostreltap0 mode tap user "), qPrintable(box->text));
        // Nothing was made or started.
        QVERIFY(TapAdapter::tapInterfaces().isEmpty());
        QVERIFY(!PCapOperator::instance()->getBRun());
    }

    // The backend's variant shows no box: its window says it.
    void backendShowsNoBox()
    {
        PCapOperator::setVariant(PCapOperator::Backend);
        TestSupport::BoxCollector boxes;
        QCOMPARE(PCapOperator::instance()->initPcap(), -2);
        // Runs the event loop for a moment so that a box opened with a delay would be collected
        // too.
        QTest::qWait(100);
        QVERIFY(boxes.texts.isEmpty());
        PCapOperator::setVariant(PCapOperator::MainProgram);
    }
};

int main(int argc, char **argv)
{
    // Must come before QApplication: unshare() moves the calling thread, and threads started
    // earlier would stay in the old network namespace.
    makeNamespace();
    QApplication app(argc, argv);
    TestInstallerOffer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installeroffer.moc"
