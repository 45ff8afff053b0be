/*
 * Drives the shared tunnel client against loopback addresses and a recording viewer program. The
 * settings, the record folder and the tunnel configuration are put in place once, before the first
 * getInstance() starts the client. Before each test the program path is narrowed to an empty
 * folder and the drive roots are emptied, and a test then adds just the places it wants searched.
 * The client itself lives on from test to test, with the serial number and restart pause last
 * given to it.
 */
#include "apps/pelcast/backendtunnel.h"
#include "core/applicationconfigmanager.h"
#include "platform/tunnelkit.h"
#include "tests/support/guitest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

// The backend's tunnel client: the pass-through mapping, the restart, and
// the search and start of a VNC viewer (the recording stand-in plays it).
namespace {
const TestSupport::Fixture fixture;

// A file that cannot be opened reads as empty, so a caller can poll for a record the viewer has
// not written yet.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// User and system time of the whole process, its threads included. Time spent asleep does not
// count, which is what restartSleeps() relies on.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

using Tunnel = Pelcast::VNCTunnelConnect;

class TestBackendTunnel : public QObject
{
    Q_OBJECT
    QTemporaryDir emptyPath;
    QTemporaryDir records;
    QByteArray originalPath;

    // A viewer stand-in at dir/name; returns its path.
    QString placeViewer(const QString &dir, const QString &name)
    {
        // QFile::copy() neither makes folders nor overwrites, so the folder is made and an old
        // copy removed first. The copy keeps the source's permissions and can therefore be run.
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(name);
        QFile::remove(path);
        QFile::copy(STANDIN_PROGRAM, path);
        return path;
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_backendtunnel");
        originalPath = qgetenv("PATH");
        qputenv("STANDIN_RECORD_DIR", QFile::encodeName(records.path()));
        TunnelKit::setConfigDirectory(fixture.programFolder());
        QFile cfg(fixture.programFolder() + "/demoTunnel.cfg");
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("[client]\nserver=cn.tunnel.velmora.net:7781\nsysinfo=(Type){0}(DevID){}\n[peers]\nPT1=127.0.0.42\n");
    }
    void init()
    {
        // A viewer installed on the machine could otherwise be found on the path and change the
        // results; roots left by an earlier test may name temporary folders already removed.
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        Tunnel::setDriveRoots({});
    }
    void cleanupTestCase()
    {
        qputenv("PATH", originalPath);
    }

    // The first use starts the client; the pass-through mapping reaches the panel.
    void passThroughMapping()
    {
        Tunnel *t = Tunnel::getInstance();
        QCOMPARE(t->StatusGet(), 0);
        QCOMPARE(Tunnel::getInstance(), t);
        QTcpServer panel;
        QVERIFY(panel.listen(QHostAddress("127.0.0.42"), 47540));
        t->setSn("PT1");
        // The backend form maps only the pass-through port, whatever the argument.
        QCOMPARE(t->ConnectAdd("ignored", "127.0.0.1:47540", "127.0.0.1:47541"), 0);
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, 47541);
        // A connection on the local port shows only that something listens there; the one pending
        // at the panel shows that the mapping carries it across.
        QVERIFY(s.waitForConnected(2000));
        QTRY_VERIFY(panel.hasPendingConnections());
        QCOMPARE(t->ConnectRemove("x", "127.0.0.1:47540", "127.0.0.1:47541"), 0);
        TestSupport::LogCapture log;
        t->setSn("NOBODY");
        QVERIFY(t->ConnectAddHmi(7) != 0);
        QVERIFY(log.contains("Add connect failed, Error "));
        t->PeerInfoGet("PT1");
    }

    // The 3 s pause sleeps in slices: no events without the callable, little CPU.
    void restartSleeps()
    {
        Tunnel *t = Tunnel::getInstance();
        t->setRestartPause(600);
        bool fired = false;
        // Due after 50 ms, well inside the 600 ms pause. It stays pending through the first
        // restart, which runs no events, and must have fired by the end of the second, which gets
        // the callable.
        QTimer::singleShot(50, this, [&fired] { fired = true; });
        const double cpu = cpuSeconds();
        QElapsedTimer e;
        e.start();
        t->restartTunnel({});
        QVERIFY(e.elapsed() >= 600);
        QVERIFY(!fired);
        // A loop that spun for the 600 ms would use about 0.6 s of processor time; the sleeping
        // one must stay under 0.2 s.
        QVERIFY2(cpuSeconds() - cpu < 0.2, qPrintable(QString::number(cpuSeconds() - cpu)));
        QCOMPARE(t->StatusGet(), 0);
        t->restartTunnel([] { return true; });
        QVERIFY(fired);
        QCOMPARE(t->StatusGet(), 0);
    }

    void findViewer()
    {
        QTemporaryDir root;
        QString found;
        Tunnel *t = Tunnel::getInstance();
        // Nothing anywhere.
        Tunnel::setDriveRoots({ root.path() });
        QVERIFY(!t->findVncViewer(found));
        QVERIFY(found.isEmpty());
        // Two levels down is not searched.
        placeViewer(root.filePath("VNC/6.0/bin"), "vncviewer");
        QVERIFY(!t->findVncViewer(found));
        // One level down is.
        const QString sub = placeViewer(root.filePath("VNC/6.0"), "vncviewer");
        QVERIFY(t->findVncViewer(found));
        QCOMPARE(found, sub);
        // A folder's own program comes before its sub-folders, and the lists' order holds.
        const QString tight = placeViewer(root.filePath("Program Files/TightVNC"), "tvnviewer");
        QVERIFY(t->findVncViewer(found));
        QCOMPARE(found, tight);
        // The second root is searched after the first.
        QTemporaryDir first;
        QDir(first.path()).mkpath("RealVNC");
        Tunnel::setDriveRoots({ first.path(), root.path() });
        QVERIFY(t->findVncViewer(found));
        QCOMPARE(found, tight);
        // The program path wins, never the working directory.
        QTemporaryDir onPath;
        const QString path = placeViewer(onPath.path(), "vncviewer");
        // With the empty folder still as the path, the copy in the working directory must be
        // passed over for the TightVNC one.
        placeViewer(QDir::currentPath(), "vncviewer");
        QVERIFY(t->findVncViewer(found));
        QCOMPARE(found, tight);
        qputenv("PATH", QFile::encodeName(onPath.path()));
        QVERIFY(t->findVncViewer(found));
        QCOMPARE(found, path);
        QFile::remove(QDir::current().filePath("vncviewer"));
    }

    // The viewer gets "127.0.0.1:7530" whatever the argument.
    void startsViewer()
    {
        QTemporaryDir onPath;
        placeViewer(onPath.path(), "vncviewer");
        qputenv("PATH", QFile::encodeName(onPath.path()));
        QFile::remove(records.filePath("vncviewer.record"));
        Tunnel::getInstance()->startVNC("10.0.0.1:5900");
        // The viewer is a process of its own: its record is polled until "end" is in it, and only
        // then are the arguments checked.
        QTRY_VERIFY(readAll(records.filePath("vncviewer.record")).contains("end"));
        const QByteArray record = readAll(records.filePath("vncviewer.record"));
        QVERIFY(record.contains("arg 127.0.0.1:7530\n"));
        QVERIFY(!record.contains("5900"));
    }

    void promptWithoutViewer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("log");
        QTest::newRow("cancel") << "取消" << "" << "未找到VNC Viewer，提示用户安装";
        QTest::newRow("plain http refused") << "下载RealVNC" << "http://example.invalid/vnc" << "not https";
    }
    void promptWithoutViewer()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        QFETCH(QString, log);
        // An empty page leaves the setting as it is; only the second row brings one, and its plain
        // http address must be refused.
        if (!page.isEmpty())
            ApplicationConfigManager::instance()->setData("realVncDownloadPage", page);
        Tunnel::setDriveRoots({ emptyPath.path() });
        TestSupport::LogCapture capture;
        TestSupport::ModalAnswerer answers;
        QStringList buttons;
        // The answer is lined up before startVNC() opens the box, and the button texts are
        // gathered before the click closes it.
        answers.expect([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            QCOMPARE(box->text(), QString("未检测到VNC Viewer软件。"));
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
        Tunnel::getInstance()->startVNC(QString());
        QVERIFY(answers.wait());
        QCOMPARE(buttons.size(), 3);
        QVERIFY(buttons.contains("下载RealVNC") && buttons.contains("下载TightVNC") && buttons.contains("取消"));
        QVERIFY2(capture.contains(log), qPrintable(capture.lines().join('\n')));
    }
};

QTEST_MAIN(TestBackendTunnel)
#include "tst_backendtunnel.moc"
