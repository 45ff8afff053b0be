#include "platform/vncviewer.h"
#include "tests/support/fixture.h"
#include "tests/support/requiredtools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

static const TestSupport::Fixture fixture;

// The viewer choice: the program folder's viewer with the address as given,
// else TigerVNC's vncviewer from the path with "host::port", else none; and
// one real vncviewer against a real Xvnc on loopback.
class TestVncViewer : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // The PATH from before the tests. The real viewer test needs it to find the installed
    // programs.
    QByteArray savedPath;

    QString shipped() const { return dir.filePath("vnc/vnc.exe"); }
    QString pathDir() const { return dir.filePath("bin"); }

private slots:
    void initTestCase()
    {
        savedPath = qgetenv("PATH");
        QVERIFY(QDir(dir.path()).mkpath("vnc"));
        QVERIFY(QDir(dir.path()).mkpath("bin"));
    }
    void cleanup()
    {
        qputenv("PATH", savedPath);
        // QFile::copy does not overwrite, so a copy left from one row would make the next row's
        // copy fail.
        QFile::remove(shipped());
        QFile::remove(QDir(pathDir()).filePath("vncviewer"));
    }

    void choice_data()
    {
        QTest::addColumn<bool>("hasShipped");
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("program"); // "shipped", "path" or empty
        QTest::addColumn<QStringList>("arguments");
        const QString local = "127.0.0.1:7530";
        // With both viewers present the shipped one is taken, and it gets the address unchanged.
        QTest::newRow("shipped viewer wins") << true << true << true << local << "shipped" << QStringList{local};
        QTest::newRow("shipped viewer, no fallback asked") << true << false << false << local << "shipped"
                                                           << QStringList{local};
        QTest::newRow("TigerVNC on the path") << false << true << true << local << "path"
                                              << QStringList{"127.0.0.1::7530"};
        QTest::newRow("LAN panel address") << false << true << true << "192.168.1.5:7530" << "path"
                                           << QStringList{"192.168.1.5::7530"};
        QTest::newRow("host name") << false << true << true << "panel-7.local:5901" << "path"
                                   << QStringList{"panel-7.local::5901"};
        // A viewer is on the path, but without the fallback flag it must not be used.
        QTest::newRow("fallback not asked") << false << true << false << local << "" << QStringList();
        QTest::newRow("no viewer at all") << false << false << true << local << "" << QStringList();
        // A leading hyphen would make the viewer read the address as an option. It is refused
        // although both viewers are there.
        QTest::newRow("option as host") << true << true << true << "-via=evil:1" << "" << QStringList();
        // TigerVNC's viewer also takes the name of a connection file as its argument, so a path
        // must not get through as an address.
        QTest::newRow("file as address") << false << true << true << "/tmp/a.tigervnc" << "" << QStringList();
        QTest::newRow("blank in host") << false << true << true << "a b:5900" << "" << QStringList();
        QTest::newRow("port 0") << false << true << true << "127.0.0.1:0" << "" << QStringList();
        QTest::newRow("port too big") << false << true << true << "127.0.0.1:65536" << "" << QStringList();
        // The double colon is only what choose produces; as input it is refused.
        QTest::newRow("display form") << false << true << true << "127.0.0.1::7530" << "" << QStringList();
        QTest::newRow("empty") << true << true << true << "" << "" << QStringList();
    }
    void choice()
    {
        QFETCH(bool, hasShipped);
        QFETCH(bool, onPath);
        QFETCH(bool, fallback);
        QFETCH(QString, address);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // The copy keeps the permissions of its source, so it can be found as an executable. It is
        // never started here.
        if (hasShipped)
            QVERIFY(QFile::copy(STANDIN_PROGRAM, shipped()));
        if (onPath)
            QVERIFY(QFile::copy(STANDIN_PROGRAM, QDir(pathDir()).filePath("vncviewer")));
        // The path of the test's own: the machine's vncviewer is not on it.
        qputenv("PATH", QFile::encodeName(pathDir()));
        // The warning belongs to refused addresses only. A message announced here that does not
        // come fails the test, so rows that merely lack a viewer must not announce it.
        if (program.isEmpty() && !VncViewer::isPlainAddress(address))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VNC viewer: not a host:port address"));
        const VncViewer::Command command = VncViewer::choose(shipped(), address, fallback);
        const QString expected = program == "shipped" ? shipped()
            : program == "path"                       ? QDir(pathDir()).filePath("vncviewer")
                                                      : QString();
        QCOMPARE(command.program, expected);
        QCOMPARE(command.isEmpty(), expected.isEmpty());
        QCOMPARE(command.arguments, arguments);
    }

    // TigerVNC's viewer, chosen as the fallback, connects to an Xvnc that
    // listens on loopback only, and shows its desktop on that server's own
    // display. Both end within seconds.
    void realViewerConnects()
    {
        const QString xvnc = QStandardPaths::findExecutable("Xvnc");
        if (xvnc.isEmpty() || QStandardPaths::findExecutable(VncViewer::fallbackProgram()).isEmpty())
            OSTREL_MISSING_TOOL("Xvnc and vncviewer (Debian tigervnc-standalone-server, tigervnc-viewer)");
        // A display no X server uses; tests run side by side.
        int display = 0;
        // Test processes running at the same time start their search at different numbers. Process
        // 1234 gives 34, so it tries :154 first, goes up to :199 and then wraps round to :120.
        const int start = int(QCoreApplication::applicationPid() % 80);
        for (int i = 0; i < 80; ++i) {
            const int candidate = 120 + (start + i) % 80;
            // An X server marks its display with a socket and a lock file; either one is enough to
            // count the number as used.
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(candidate))
                && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(candidate))) {
                display = candidate;
                break;
            }
        }
        // Candidates start at 120, so 0 can stand for none found.
        QVERIFY2(display != 0, "no free X display from :120 to :199");
        quint16 port = 0;
        {
            // The inner block ends the probe's life, which closes its socket before Xvnc has to
            // bind the same port.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(xvnc, { QStringLiteral(":%1").arg(display), "-rfbport", QString::number(port), "-localhost",
                             "-interface", "127.0.0.1", "-SecurityTypes", "None", "-nolisten", "tcp",
                             "-geometry", "320x240" });
        QVERIFY(server.waitForStarted(5000));
        QByteArray serverLog;
        QElapsedTimer clock;
        clock.start();
        // The output is gathered, since the line may arrive in pieces. The wait ends with that
        // line, with the server's exit or after 10 s, and a viewer started earlier could find
        // nobody listening.
        while (!serverLog.contains("Listening for VNC connections") && server.state() == QProcess::Running
               && clock.elapsed() < 10000) {
            server.waitForReadyRead(100);
            serverLog += server.readAll();
        }
        QVERIFY2(serverLog.contains("Listening for VNC connections"), serverLog.constData());

        const VncViewer::Command command =
            VncViewer::choose(shipped(), QStringLiteral("127.0.0.1:%1").arg(port), true);
        QCOMPARE(QFileInfo(command.program).fileName(), VncViewer::fallbackProgram());
        QProcess viewer;
        viewer.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the viewer alone: its window opens on the very server it connects to, so the
        // test needs no other screen.
        env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
        viewer.setProcessEnvironment(env);
        viewer.start(command.program, command.arguments);
        QVERIFY(viewer.waitForStarted(5000));
        QByteArray viewerLog;
        const QByteArray connected = "Connected to host 127.0.0.1 port " + QByteArray::number(port);
        clock.restart();
        // Both sides have to confirm the connection. The two processes are read in turn, up to 50
        // ms each, so neither log waits for the other to finish.
        while (!(viewerLog.contains(connected) && serverLog.contains("Connections: accepted"))
               && viewer.state() == QProcess::Running && clock.elapsed() < 10000) {
            viewer.waitForReadyRead(50);
            server.waitForReadyRead(50);
            viewerLog += viewer.readAll();
            serverLog += server.readAll();
        }
        // Both processes are ended before the checks, because a failed QVERIFY2 returns at once.
        viewer.kill();
        viewer.waitForFinished(3000);
        server.terminate();
        // The polite end comes first, as it lets Xvnc remove its socket and lock file, which would
        // otherwise mark the display as used for later runs. Only after 3 s is it killed.
        if (!server.waitForFinished(3000)) {
            server.kill();
            server.waitForFinished(3000);
        }
        QVERIFY2(viewerLog.contains(connected), viewerLog.constData());
        QVERIFY2(serverLog.contains("Connections: accepted"), serverLog.constData());
    }
};

QTEST_MAIN(TestVncViewer)
#include "tst_vncviewer.moc"
