/*
 * Checks the virtual serial pairs at the level of the operating system, through file descriptors,
 * links in the port folder and finally QSerialPort. A name leads to a path by portPath(),
 * createPair() puts a link to a pty there, and bytes written to one end must come out of the
 * other. The port folder lies under XDG_RUNTIME_DIR, which initTestCase() points at a temporary
 * folder before any name is used. Pairs are global to the process, so cleanup() deletes them after
 * each test and each data row.
 */
#include "platform/ptypair.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// The virtual serial pair: two pty pairs joined by a bridge thread.
class TestPtyPair : public QObject
{
    Q_OBJECT
    QTemporaryDir runtime;

    static int openPort(const QString &name)
    {
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
        return ::open(QFile::encodeName(VirtualSerial::portPath(name)).constData(), O_RDWR | O_NOCTTY);
    }

    // Reads until `want` bytes arrived or nothing comes for a while.
    static QByteArray readFor(int fd, int want)
    {
        QByteArray got;
        // One read may deliver only part of the data, so it loops until enough has come. A read
        // can also return more than was wanted, and the surplus is kept, so a comparison with the
        // exact bytes notices extra ones.
        while (got.size() < want) {
            pollfd p { fd, POLLIN, 0 };
            // Two seconds without data, or a poll error, end the wait; the caller then sees a
            // short result instead of hanging.
            if (::poll(&p, 1, 2000) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, int(n));
        }
        return got;
    }

    static QByteArray allBytes()
    {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }

private slots:
    void initTestCase()
    {
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        // Set once for the class, before the first call that derives a path from it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void cleanup() { VirtualSerial::deleteAll(); }

    void folderIsOwnerOnly()
    {
        const QString folder = VirtualSerial::portFolder();
        QVERIFY(folder.startsWith(runtime.path()));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask leaves the permission bits and drops the file type, which st_mode also holds.
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    // A name becomes a file name inside the port folder, so separators, the two dot names and
    // control characters are refused, while letters outside ASCII are fine.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "COM30" << true;
        QTest::newRow("non-ascii") << QString::fromUtf8("端口1") << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("slash") << "../COM1" << false;
        QTest::newRow("absolute") << "/dev/ttyS0" << false;
        QTest::newRow("newline") << "COM\n1" << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(VirtualSerial::isValidPortName(name), valid);
        // An invalid name has no path at all: portPath() gives an empty string.
        QCOMPARE(VirtualSerial::portPath(name).isEmpty(), !valid);
        // The partner name is the same in each row, which works because cleanup() runs between the
        // rows.
        QCOMPARE(VirtualSerial::createPair(name, QStringLiteral("OTHER9")), valid);
        if (valid)
            QVERIFY(QFileInfo(VirtualSerial::portPath(name)).isSymLink());
    }

    void refusesTakenAndEqualNames()
    {
        QString why;
        QVERIFY(!VirtualSerial::createPair("COM5", "COM5", &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(VirtualSerial::createPair("COM5", "COM6"));
        // COM6 is taken, so nothing is created for COM7 either, and the next line finds no such
        // pair to delete.
        QVERIFY(!VirtualSerial::createPair("COM6", "COM7", &why));
        QVERIFY(!VirtualSerial::deletePair("COM7"));
        // Either name deletes the whole pair: after deleting COM6 the link of COM5 is gone too,
        // and a second delete by that name fails.
        QVERIFY(VirtualSerial::deletePair("COM6"));
        QVERIFY(!QFileInfo::exists(VirtualSerial::portPath("COM5")));
        QVERIFY(!VirtualSerial::deletePair("COM5"));
    }

    void staleLinkReplacedOtherFilesKept()
    {
        const QString stale = VirtualSerial::portPath("COM30");
        // A link whose target does not exist, as a process that ended early could leave behind. It
        // may be replaced.
        QVERIFY(QFile::link("/nonexistent/pts", stale));
        QVERIFY(VirtualSerial::createPair("COM30", "COM31"));
        QVERIFY(QFileInfo(stale).symLinkTarget().startsWith("/dev/pts/"));
        VirtualSerial::deleteAll();

        // An ordinary file under a port's name is not a leftover link, so it must stay and the
        // pair is refused.
        QFile plain(VirtualSerial::portPath("COM40"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QString why;
        QVERIFY(!VirtualSerial::createPair("COM40", "COM41", &why));
        QVERIFY(QFileInfo(plain.fileName()).isFile());
        // The refusal leaves no half of a pair behind.
        QVERIFY(!QFileInfo::exists(VirtualSerial::portPath("COM41")));
    }

    // Every byte value passes unchanged both ways, with no echo, although
    // neither opener set the line up.
    void rawBothWays()
    {
        QVERIFY(VirtualSerial::createPair("COM30", "COM31"));
        const int a = openPort("COM30");
        const int b = openPort("COM31");
        QVERIFY(a >= 0 && b >= 0);
        QByteArray big;
        // 64 rounds of 256 values make 16384 bytes, more than one read of 4096 can take.
        for (int i = 0; i < 64; ++i)
            big += allBytes();
        QCOMPARE(::write(a, big.constData(), size_t(big.size())), ssize_t(big.size()));
        QCOMPARE(readFor(b, big.size()), big);
        // Bytes that a terminal line would normally act on: line ends it may translate, interrupt,
        // end of file, the two flow control characters and erase. They arrive unchanged only when
        // the line is raw.
        const QByteArray back("\r\n\x03\x04\x11\x13\x7f\n\r", 9);
        QCOMPARE(::write(b, back.constData(), size_t(back.size())), ssize_t(back.size()));
        QCOMPARE(readFor(a, back.size()), back);
        // Nothing came back on the writers' own ends.
        pollfd p { b, POLLIN, 0 };
        // An echo would show up here as data waiting on the end that wrote last.
        QCOMPARE(::poll(&p, 1, 100), 0);
        ::close(a);
        ::close(b);
    }

    // A closed end neither stops the bridge nor makes it spin, and reopening it works.
    void closedEndKeepsBridge()
    {
        QVERIFY(VirtualSerial::createPair("COM30", "COM31"));
        int a = openPort("COM30");
        const int b = openPort("COM31");
        ::close(a);
        // Bytes for the closed end wait for its next opener; the bridge stays idle.
        QCOMPARE(::write(b, "hello", 5), ssize_t(5));
        QTest::qWait(50);
        // Taken after a short pause, so that the work of moving hello is not counted.
        const qint64 before = VirtualSerial::bridgeWakeups("COM30");
        QTest::qWait(300);
        // A bridge polling a hung-up end without pause would wake far more often than ten times in
        // 300 ms.
        QVERIFY2(VirtualSerial::bridgeWakeups("COM30") - before < 10, "bridge spins on a closed end");
        a = openPort("COM30");
        QCOMPARE(readFor(a, 5), QByteArray("hello"));
        QCOMPARE(::write(a, "back", 4), ssize_t(4));
        QCOMPARE(readFor(b, 4), QByteArray("back"));
        ::close(a);
        ::close(b);
    }

    // QSerialPort takes the full path as a port name, so the links serve programs that use it as
    // well as plain open().
    void qserialPortOpensPath()
    {
        QVERIFY(VirtualSerial::createPair("COM30", "COM31"));
        QSerialPort tool, inner;
        tool.setPortName(VirtualSerial::portPath("COM30"));
        inner.setPortName(VirtualSerial::portPath("COM31"));
        QVERIFY2(tool.open(QIODevice::ReadWrite), qPrintable(tool.errorString()));
        QVERIFY2(inner.open(QIODevice::ReadWrite), qPrintable(inner.errorString()));
        tool.write(allBytes());
        QByteArray got;
        // write() only queues the bytes, and QTRY runs the event loop that sends and receives
        // them. The expression is evaluated again and again, so it appends what is new to what
        // came before.
        QTRY_VERIFY_WITH_TIMEOUT((got += inner.readAll()).size() >= 256, 15000);
        QCOMPARE(got, allBytes());
    }
};

QTEST_MAIN(TestPtyPair)
#include "tst_ptypair.moc"
