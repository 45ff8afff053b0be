/*
 * Drives the tunnel client singleton and PGTunnelManage against the real forwarder and checks the
 * results in the forwarder's own mapping table. The usual path is StarTunnel, setSn, then
 * ConnectAdd or ConnectAdmHmi-style adding of mappings, a viewer or socket using them, and their
 * removal. Tests share one client, one mapping table, the process environment and the stored
 * settings, so the per-test setup stops the tunnel and tests put back what they change. Many
 * outcomes arrive through the event loop, which is why they are awaited with QTRY macros.
 */
#include "core/applicationconfigmanager.h"
#include "core/programfolder.h"
#include "tunnel/pgtunnelmanage.h"
#include "tunnel/vnctunnelconnect.h"
#include "platform/tunnelkit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// Tunnel client and tunnel slots over the real forwarder. Uses the fixed local
// ports 7430, 7530, 7540 and 7600 to 7631 on 127.0.0.1; the panels answer on
// their own loopback address 127.0.0.9.
class TestTunnelClient : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Lists SN0 up to SN(peers-1) plus HMIQX1, all at the panels' loopback address:
    // writeConfig(40) gives SN0 to SN39. A failed QVERIFY marks the test as failed but returns
    // only from this helper.
    void writeConfig(int peers)
    {
        QFile f(dir.filePath("demoTunnel.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n");
        for (int i = 0; i < peers; ++i)
            f.write("SN" + QByteArray::number(i) + "=127.0.0.9\n");
        f.write("HMIQX1=127.0.0.9\n");
    }

    // Counts table entries by walking all MappingCount places; a place counts only if MappingAt
    // returns 0. The record holds NUL-terminated text, the device name at its start and the panel
    // address at RecordPanelOffset, so building a QByteArray from the pointer stops at the end of
    // each text.
    int mappingsOf(const QByteArray &sn, const QByteArray &panel)
    {
        int n = 0;
        for (int i = 0; i < TunnelKit::MappingCount; ++i) {
            char rec[TunnelKit::RecordSize];
            if (TunnelKit::MappingAt(i, rec) == 0 && QByteArray(rec) == sn
                && QByteArray(rec + TunnelKit::RecordPanelOffset) == panel)
                ++n;
        }
        return n;
    }

    // Asks the forwarder's table for a mapping at this local address; no connection is made, so a
    // true result says the mapping exists, not that the panel answers.
    bool listening(const char *address)
    {
        char rec[TunnelKit::RecordSize];
        return TunnelKit::LocalMappingQuery(address, rec) == 0;
    }

private slots:
    void initTestCase()
    {
        TunnelKit::setConfigDirectory(dir.path());
    }
    // Qt Test runs this before each test function and again before each data row. The file is
    // written anew because startNeedsConfig deletes it, and the tunnel is stopped because the
    // client is a singleton that outlives a test.
    void init()
    {
        writeConfig(40);
        VNCTunnelConnect::getInstance()->StopTunnel();
    }

    void startNeedsConfig()
    {
        QFile::remove(dir.filePath("demoTunnel.cfg"));
        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), -1);
        QVERIFY(c->StatusGet() != 0);
    }

    // Two starts must give different ids of the same form: 18 characters, or "VIRTUAL" and 12
    // more, which makes 19. In the 18-character form the first 12 stay the same between starts, so
    // the difference has to lie in the last 6.
    void startsUnderFreshClientIds()
    {
        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), 0);
        QCOMPARE(c->StatusGet(), 0);
        const QString first = TunnelKit::clientDevId();
        c->StopTunnel();
        QCOMPARE(c->StarTunnel(), 0);
        const QString second = TunnelKit::clientDevId();
        QVERIFY(first.size() == 18 || (first.startsWith("VIRTUAL") && first.size() == 19));
        QCOMPARE(second.size(), first.size());
        if (!first.startsWith("VIRTUAL"))
            QCOMPARE(second.left(12), first.left(12));
        QVERIFY(first != second);
    }

    // setDevID changes the text in place. Only what stands between the braces after (DevID) is
    // replaced, so "old" becomes "ID42" and the fields around it stay; without the field, or
    // without its closing brace, the text is left as it was.
    void devId_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("filled") << QByteArray("(Type){0}(DevID){old}(X){1}") << QByteArray("(Type){0}(DevID){ID42}(X){1}");
        QTest::newRow("no field") << QByteArray("(Type){0}") << QByteArray("(Type){0}");
        QTest::newRow("no close") << QByteArray("(DevID){abc") << QByteArray("(DevID){abc");
    }
    void devId()
    {
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, expected);
        VNCTunnelConnect::setDevID(info, "ID42");
        QCOMPARE(info, expected);
    }

    void passThroughMapping_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("panel");
        QTest::newRow("plain") << "SN1" << 0 << true << QByteArray("127.0.0.1:7540");
        QTest::newRow("QX mode 1") << "HMIQX1" << 1 << true << QByteArray("127.0.0.1:12345");
        QTest::newRow("QX mode 2") << "HMIQX1" << 2 << true << QByteArray("127.0.0.1:12346");
        QTest::newRow("QX mode 0") << "HMIQX1" << 0 << false << QByteArray();
    }
    void passThroughMapping()
    {
        QFETCH(QString, sn);
        QFETCH(int, mode);
        QFETCH(bool, ok);
        QFETCH(QByteArray, panel);
        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), 0);
        c->setSn(sn);
        // The text must match the warning exactly, both spaces before -1 included; an expected
        // message that never comes fails the test too.
        if (!ok)
            QTest::ignoreMessage(QtWarningMsg, "Add connect failed, Error  -1");
        const int result = c->ConnectAddHmi(mode);
        QCOMPARE(result == 0, ok);
        QCOMPARE(listening("127.0.0.1:7540"), ok);
        if (ok) {
            QByteArray rec = c->QueryLocalMapping("127.0.0.1:7540");
            QCOMPARE(QByteArray(rec.constData() + TunnelKit::RecordPanelOffset), panel);
        }
        // Also called after a refused add, so removing a mapping that was never made must leave
        // the address free as well.
        c->ConnectDelHmi();
        QVERIFY(!listening("127.0.0.1:7540"));
    }

    // The viewer gets the address; when it ends, the remote-view mappings go.
    // A second viewer's mappings survive the end of the first.
    void viewerLifecycle()
    {
        const QString args = dir.filePath("viewer-args.txt");
        const QString viewer = dir.filePath("viewer.sh");
        QFile f(viewer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script appends its arguments, so two runs leave two lines. With exec the sleep takes
        // over the shell's process, so ending the viewer process ends the sleep and leaves no
        // child behind.
        f.write("#!/bin/sh\necho \"$@\" >> \"" + args.toUtf8() + "\"\nexec sleep \"${VIEWER_SLEEP:-0}\"\n");
        // Closing flushes the script and lets it run: Linux refuses to execute a file that is
        // still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ApplicationConfigManager::instance()->setData("vncViewerProgram", viewer);

        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), 0);
        c->setSn("SN1");
        qputenv("VIEWER_SLEEP", "30");
        QCOMPARE(c->ConnectAdd(), 0);
        c->startVNC("127.0.0.1:7530");
        // The QPointer turns null when the process object is deleted, which is how the test later
        // sees that the first viewer is gone.
        QPointer<QProcess> first = c->viewer();
        QVERIFY(first);
        // Wait until the first viewer has written its line; if it were ended earlier, the final
        // comparison would find one line instead of two.
        QTRY_VERIFY(QFile::exists(args));

        // Second remote view: new mappings, new viewer.
        qputenv("VIEWER_SLEEP", "0");
        c->ConnectDel();
        QCOMPARE(c->ConnectAdd(), 0);
        c->startVNC("127.0.0.1:7530");
        // The first viewer sleeps 30 s, longer than the default 5 s of QTRY_VERIFY, so it can pass
        // only if the viewer was ended early, not because it ran out.
        QTRY_VERIFY(!first);
        QVERIFY(listening("127.0.0.1:7530"));  // the old viewer's end took nothing
        // The second viewer ends at once; its end removes the mappings.
        QTRY_VERIFY(!listening("127.0.0.1:7530"));
        QVERIFY(!listening("127.0.0.1:7430"));
        QFile a(args);
        QVERIFY(a.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("127.0.0.1:7530\n127.0.0.1:7530\n"));
        ApplicationConfigManager::instance()->removeKey("vncViewerProgram");
    }

    // The mappings exist before the viewer is launched, so a failed launch has to remove them just
    // as a viewer's normal end does.
    void viewerThatCannotStartRemovesMappings()
    {
        ApplicationConfigManager::instance()->setData("vncViewerProgram", dir.filePath("missing-viewer"));
        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), 0);
        c->setSn("SN1");
        QCOMPARE(c->ConnectAdd(), 0);
        c->startVNC("127.0.0.1:7530");
        QTRY_VERIFY(!listening("127.0.0.1:7530"));
        QTRY_VERIFY(!c->viewer());
        ApplicationConfigManager::instance()->removeKey("vncViewerProgram");
    }

    // The default viewer: "vnc/vnc.exe" of the program folder with the
    // address as given, run in "vnc"; where it is missing, TigerVNC's
    // vncviewer from the path with "host::port"; with neither, nothing
    // starts, the result says so and the mappings go.
    void viewerChoice_data()
    {
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<QString>("started");
        QTest::addColumn<QString>("argument");
        QTest::newRow("program folder's viewer wins") << true << true << "vnc.exe" << "127.0.0.1:7530";
        QTest::newRow("TigerVNC's vncviewer") << false << true << "vncviewer" << "127.0.0.1::7530";
        QTest::newRow("no viewer") << false << false << "" << "";
    }
    void viewerChoice()
    {
        QFETCH(bool, shipped);
        QFETCH(bool, onPath);
        QFETCH(QString, started);
        QFETCH(QString, argument);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath("program/vnc"));
        QVERIFY(QDir(folder.path()).mkpath("bin"));
        const QString program = folder.filePath("program");
        if (shipped)
            QVERIFY(QFile::copy(STANDIN_PROGRAM, program + "/vnc/vnc.exe"));
        if (onPath)
            QVERIFY(QFile::copy(STANDIN_PROGRAM, folder.filePath("bin/vncviewer")));
        const QByteArray savedPath = qgetenv("PATH");
        // PATH holds only the test's own folder, so a vncviewer installed on the machine cannot be
        // picked up in the "no viewer" row.
        qputenv("PATH", QFile::encodeName(folder.filePath("bin")));
        qputenv("STANDIN_RECORD_DIR", QFile::encodeName(folder.path()));
        ProgramFolder::setPath(program);
        // A configured viewer program would be started instead of the default choice under test.
        ApplicationConfigManager::instance()->removeKey("vncViewerProgram");

        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), 0);
        c->setSn("SN1");
        QCOMPARE(c->ConnectAdd(), 0);
        if (started.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("startVNC no VNC viewer"));
        const bool ok = c->startVNC("127.0.0.1:7530");
        // The process-wide settings go back before the result is checked, since a failing check
        // returns at once. A viewer already started keeps the environment it was given.
        ProgramFolder::setPath(QString());
        qputenv("PATH", savedPath);
        qunsetenv("STANDIN_RECORD_DIR");
        QCOMPARE(ok, !started.isEmpty());
        // The viewer ends at once; so do the mappings.
        QTRY_VERIFY(!listening("127.0.0.1:7530"));
        // Waiting for the viewer's end also means its record is complete before it is read below.
        QTRY_VERIFY(!c->viewer());
        QCOMPARE(VNCTunnelConnect::viewerPrograms(), QStringList({"vnc/vnc.exe", "vncviewer"}));
        if (started.isEmpty())
            return;
        QFile record(folder.filePath(started + ".record"));
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QByteArray lines = record.readAll();
        // The three lines must follow one another directly, which proves that the address was the
        // only argument. The working directory is "vnc" of the program folder for the vncviewer
        // from the path too.
        QVERIFY2(lines.contains("\ncwd " + QFile::encodeName(program + "/vnc") + "\narg " + argument.toUtf8() + "\nend\n"),
                 lines.constData());
        // The other candidate must have left no record, so exactly one of the two was started.
        QCOMPARE(QFile::exists(folder.filePath(shipped ? "vncviewer.record" : "vnc.exe.record")), false);
    }

    // Live values reach the panel's variable service through the device's slot.
    void slotForwardsToPanel()
    {
        QTcpServer panel;
        QVERIFY(panel.listen(QHostAddress("127.0.0.9"), 7600));
        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), 0);
        PGTunnelManage m;
        QCOMPARE(m.getSNPort("SN5"), -1);
        QCOMPARE(m.setTunnel("SN5"), 0);
        const int slot = m.getSNPort("SN5");
        QVERIFY(slot >= 0);

        QTcpSocket pc;
        // The slot number is an offset from port 7600: slot 0 is reached at 7600, slot 31 at 7631.
        pc.connectToHost(QHostAddress::LocalHost, quint16(7600 + slot));
        QVERIFY(pc.waitForConnected(3000));
        QVERIFY(panel.waitForNewConnection(3000));
        QTcpSocket *p = panel.nextPendingConnection();
        pc.write("{\"SetPage\":1}");
        QTRY_COMPARE(p->bytesAvailable(), qint64(13));
        p->write("{\"v\":2}");
        QByteArray got;
        // TCP may deliver the 7 bytes in pieces, so each poll adds what has arrived to got instead
        // of replacing it.
        QTRY_COMPARE((got += pc.readAll()).size(), 7);
        QCOMPARE(got, QByteArray("{\"v\":2}"));
    }

    // The remote-view mappings of a device do not hide its variable slot.
    void remoteViewMappingMakesNoSecondSlot()
    {
        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), 0);
        c->setSn("SN7");
        QCOMPARE(c->ConnectAdd(), 0);
        PGTunnelManage m;
        QCOMPARE(m.setTunnel("SN7"), 0);
        QCOMPARE(m.setTunnel("SN7"), 0);
        QCOMPARE(mappingsOf("SN7", "127.0.0.1:7600"), 1);
        // ConnectAdd took two places in the table first, for local ports 7430 and 7530, so the
        // variable slot is number 2. The repeated setTunnel reuses it.
        QCOMPARE(m.getSNPort("SN7"), 2);
    }

    // The 32 devices SN0 to SN31 fill slots 0 to 31. SN32 then takes slot 0 from SN0, although SN0
    // was looked up just before: a lookup does not make a device newer. SN31 keeps its slot.
    void oldestDeviceIsEvicted()
    {
        QCOMPARE(VNCTunnelConnect::getInstance()->StarTunnel(), 0);
        PGTunnelManage m;
        for (int i = 0; i < 32; ++i)
            QCOMPARE(m.setTunnel(QStringLiteral("SN%1").arg(i)), 0);
        QCOMPARE(m.getSNPort("SN0"), 0);
        QCOMPARE(m.setTunnel("SN32"), 0);
        QCOMPARE(m.getSNPort("SN0"), -1);
        QCOMPARE(m.getSNPort("SN32"), 0);
        QCOMPARE(m.getSNPort("SN31"), 31);
    }

    // The two remote-view mappings of SN39 and 30 variable slots make 32, so the table is full
    // while the manager has only 30 devices. The next device gets -1 and is not remembered as
    // having a slot.
    void fullTableGivesNoSlot()
    {
        VNCTunnelConnect *c = VNCTunnelConnect::getInstance();
        QCOMPARE(c->StarTunnel(), 0);
        c->setSn("SN39");
        QCOMPARE(c->ConnectAdd(), 0);
        PGTunnelManage m;
        for (int i = 0; i < 30; ++i)
            QCOMPARE(m.setTunnel(QStringLiteral("SN%1").arg(i)), 0);
        QCOMPARE(m.setTunnel("SN30"), -1);
        QCOMPARE(m.getSNPort("SN30"), -1);
    }
};

int main(int argc, char **argv)
{
    // Declared before the application object so that the folder outlives it. The variable is set
    // first because Qt derives the settings location from it, which keeps the test away from the
    // user's own configuration.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("OstrelTest");
    TestTunnelClient t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_tunnelclient.moc"
