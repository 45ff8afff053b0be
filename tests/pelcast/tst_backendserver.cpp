#include "backendrig.h"

#include "apps/pelcast/backendtunnel.h"
#include "core/programfolder.h"
#include "tests/support/passthroughpeer.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"

#include "apps/pelcast/backendform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// The window's tunnel server switch and status query, through a real tunnel
// mapping of 127.0.0.1:7540 to the pass-through peer on 127.0.0.42. Every
// wait is bounded: the cards are answered as they come, the window's pauses
// are shortened and its time-outs are generous but for the cases that wait
// one out.
namespace {
using PLCDownloadAssistantWaits = Pelcast::PLCDownloadAssistant::Waits;
const TestSupport::Fixture fixture;
const QByteArray Panels = "PCAST2=127.0.0.42\nNOBODY=127.0.0.43\n";

const QString Device = QStringLiteral("恭喜您,设备已切换服务器成功!!!!");
const QString Local = QStringLiteral("恭喜您,本地切换服务器成功!!!!");
const QString NoReply =
    QStringLiteral("设备未回复,请确认设备是否已经联网并\n并更新为支持切换服务器的版本\n在设备中的LW61336设置为对应的服务器...");
const QString SwitchNoConnection =
    QStringLiteral("连接设备失败，请确认设备是否已经联网并\n在设备中的LW61336设置为对应的服务器...");
const QString Online = QStringLiteral("设备正常在线!!!!");
const QString NotOnline = QStringLiteral("请确认设备是否联网或设备版本是否支持...");
const QString QueryNoConnection = QStringLiteral("请确认设备是否联网...");

// The rig's short pauses with generous time-outs: a step that ends on its own
// (a reply, a closed connection, the card's button, the window's close) does
// so within them however slow the moment. A case that waits a time-out out
// takes the rig's short ones.
PLCDownloadAssistantWaits roomyWaits()
{
    PLCDownloadAssistantWaits w = BackendRig::shortWindowWaits();
    w.switchTimeout = TestSupport::StateWaitMs;
    w.queryTimeout = TestSupport::StateWaitMs;
    w.switchConnect = TestSupport::StateWaitMs;
    w.queryConnect = TestSupport::StateWaitMs;
    return w;
}

bool mapped(const char *local)
{
    return TunnelKit::LocalMappingQuery(local, nullptr) == TunnelKit::Ok;
}

// A file that nobody may write, root included. Root gets a read-only bind
// mount of the file onto itself, in a private mount namespace of this
// thread (the window's checks run on it), so nothing outside sees it;
// anyone else gets a 0400 file. Undone when it goes.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            if (!QFile::setPermissions(path, QFile::ReadOwner))
                m_problem = "cannot change the file's permissions";
            return;
        }
        static const QByteArray space = privateMounts();
        m_problem = space;
        if (!m_problem.isEmpty())
            return;
        if (::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_problem = "bind mount: " + QByteArray(::strerror(errno));
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_problem = "read-only remount: " + QByteArray(::strerror(errno));
    }
    ~ReadOnlyFile()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    // Why the file could not be made read-only; empty when it is.
    QByteArray problem() const { return m_problem; }

private:
    static QByteArray privateMounts()
    {
        if (::unshare(CLONE_NEWNS) != 0)
            return "no mount namespace: " + QByteArray(::strerror(errno));
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "cannot make the mounts private: " + QByteArray(::strerror(errno));
        return QByteArray();
    }

    QByteArray m_path;
    QByteArray m_problem;
    bool m_mounted = false;
};
} // namespace

using Pelcast::PLCDownloadAssistant;

class TestBackendServer : public QObject
{
    Q_OBJECT
    PLCDownloadAssistant *window = nullptr;
    PassThroughPeer *slot = nullptr;

    Pelcast::Ui::PLCDownloadAssistant *ui() { return window->form(); }
    QString cfgPath() const { return fixture.programFolder() + QStringLiteral("/demoTunnel.cfg"); }
    QString iniPath() const { return fixture.programFolder() + QStringLiteral("/serverConfig.ini"); }
    int storedType() const { return QSettings(iniPath(), QSettings::IniFormat).value("ServerType", 0).toInt(); }

    // Runs the click with every warning card answered; their texts.
    QStringList clickAnswering(QPushButton *button)
    {
        BackendRig::CardCollector cards;
        button->click();
        return cards.texts;
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_backendserver");
        TunnelKit::setConfigDirectory(fixture.programFolder());
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), Panels));
        window = new PLCDownloadAssistant;
        window->setWaits(roomyWaits());
        Pelcast::VNCTunnelConnect::getInstance()->setRestartPause(200);
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->StatusGet(), 0);
        window->show();
    }
    void cleanupTestCase()
    {
        delete window;
    }
    void init()
    {
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), Panels));
        QFile::remove(fixture.programFolder() + "/VNCTunnel/demoTunnel.cfg");
        QFile::remove(iniPath());
        slot = new PassThroughPeer(PassThroughPeer::TunnelSlot, this);
        QVERIFY(slot->listen(QHostAddress("127.0.0.42"), 7540));
        window->setSnText(QStringLiteral("PCAST2"));
        Pelcast::VNCTunnelConnect::getInstance()->setSn(QStringLiteral("PCAST2"));
        QVERIFY(!PLCDownloadAssistant::loadingCard());
    }
    void cleanup()
    {
        window->setWaits(roomyWaits());
        QVERIFY(!PLCDownloadAssistant::loadingCard());
        Pelcast::VNCTunnelConnect::getInstance()->ConnectRemove("PCAST2", "127.0.0.1:47012", "127.0.0.1:47012");
        delete slot;
        slot = nullptr;
        QDir(fixture.programFolder()).rmdir("demoTunnel.cfg");
        QFile::setPermissions(cfgPath(), QFile::ReadOwner | QFile::WriteOwner);
        QFile(fixture.programFolder()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A switch leaves the client running, whatever it did.
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->StatusGet(), 0);
    }

    // A confirmed switch: both requests, both cards, the other host replaced
    // everywhere and the rest kept, the choice stored, the client restarted
    // (its mappings gone) and 127.0.0.1:7540 left unmapped.
    void confirmedSwitch_data()
    {
        QTest::addColumn<bool>("singapore");
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("nested");
        // The peer's gap between the reply's pieces, and the window's pause
        // after the first piece (0: the rig's short one). A reply in pieces
        // gets the program's own 1000 ms pause to come whole.
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("pause");
        QTest::newRow("to Singapore, reply and close") << true << 0 << 2 << true << false << 5 << 0;
        QTest::newRow("to China") << false << 0 << 2 << true << false << 5 << 0;
        QTest::newRow("reply split across reads") << true << 4 << 2 << true << false << 5 << 1000;
        QTest::newRow("reply trickling in over 300 ms") << true << 4 << 2 << false << false << 60 << 1000;
        QTest::newRow("reply between the two sends") << true << 0 << 1 << false << false << 5 << 0;
        QTest::newRow("reply, panel stays connected") << true << 0 << 2 << false << false << 5 << 0;
        QTest::newRow("VNCTunnel/demoTunnel.cfg") << true << 0 << 2 << true << true << 5 << 0;
    }
    void confirmedSwitch()
    {
        QFETCH(bool, singapore);
        QFETCH(int, split);
        QFETCH(int, after);
        QFETCH(bool, close);
        QFETCH(bool, nested);
        QFETCH(int, gap);
        QFETCH(int, pause);
        if (pause > 0) {
            PLCDownloadAssistantWaits w = roomyWaits();
            w.queryPause = pause;
            window->setWaits(w);
        }
        const QByteArray from = singapore ? BackendRig::ChinaHost : BackendRig::SingaporeHost;
        const QByteArray to = singapore ? BackendRig::SingaporeHost : BackendRig::ChinaHost;
        QString path = cfgPath();
        if (nested) {
            QVERIFY(QDir(fixture.programFolder()).mkpath("VNCTunnel"));
            path = fixture.programFolder() + "/VNCTunnel/demoTunnel.cfg";
        }
        const QByteArray cfg = "[client]\nserver=" + from + ":7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n# backup " +
                               from + "\n[peers]\n" + Panels;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(cfg);
        }
        QCOMPARE(PLCDownloadAssistant::tunnelConfigPath(), path);
        slot->setSplit(split);
        slot->setGap(gap);
        slot->setSwitchReply("switch_server_rcvd#", after, close);
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->ConnectAdd("PCAST2", "127.0.0.1:47012", "127.0.0.1:47012"), 0);
        TestSupport::LogCapture log;

        QPushButton *button = singapore ? ui()->btnSingaporeServer : ui()->btnChinaServer;
        QCOMPARE(clickAnswering(button), (QStringList() << Device << Local));
        const QByteArray type = singapore ? "111" : "110";
        QCOMPARE(slot->recordsOf("switch"), (QList<QByteArray>() << type << type));
        QCOMPARE(BackendRig::readFile(path), QByteArray(cfg).replace(from, to));
        QCOMPARE(storedType(), type.toInt());
        QCOMPARE(ui()->btnSingaporeServer->isChecked(), singapore);
        QCOMPARE(ui()->btnChinaServer->isChecked(), !singapore);
        QVERIFY(!mapped("127.0.0.1:47012"));
        QVERIFY(!mapped("127.0.0.1:7540"));
        QVERIFY(log.contains("收到服务器确认，继续执行服务器切换操作"));
        if (close)
            QVERIFY(log.contains("远端已关闭连接（收到回复后正常关闭），receivedReply = true"));
        // The stored choice comes back at the next start.
        ui()->btnSingaporeServer->setChecked(!singapore);
        window->restoreServerSelection();
        QCOMPARE(ui()->btnSingaporeServer->isChecked(), singapore);
        if (nested)
            QCOMPARE(BackendRig::readFile(cfgPath()).contains(from), true);
    }

    // The panel does not confirm: the no-reply card, the configuration and
    // the stored choice untouched, the client not restarted.
    void unconfirmedSwitch_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("logged");
        QTest::newRow("other text") << QByteArray("busy#") << false << "收到服务器回复：";
        QTest::newRow("other text, then close") << QByteArray("busy#") << true << "收到服务器回复：";
        QTest::newRow("no reply") << QByteArray() << false << "TCP连接或等待回复超时（8秒）";
    }
    void unconfirmedSwitch()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, close);
        QFETCH(QString, logged);
        if (reply.isEmpty())
            window->setWaits(BackendRig::shortWindowWaits());
        slot->setSwitchReply(reply, 2, close);
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->ConnectAdd("PCAST2", "127.0.0.1:47012", "127.0.0.1:47012"), 0);
        const QByteArray before = BackendRig::readFile(cfgPath());
        TestSupport::LogCapture log;
        QCOMPARE(clickAnswering(ui()->btnSingaporeServer), QStringList() << NoReply);
        QCOMPARE(slot->recordsOf("switch").size(), 2);
        QVERIFY(log.contains(logged));
        QVERIFY(log.contains("未收到服务器回复，取消服务器切换操作"));
        QCOMPARE(BackendRig::readFile(cfgPath()), before);
        QVERIFY(!QFile::exists(iniPath()));
        // Not restarted: the other mapping stands; the switch's own is gone.
        QVERIFY(mapped("127.0.0.1:47012"));
        QVERIFY(!mapped("127.0.0.1:7540"));
        // The clicked button stays checked.
        QVERIFY(ui()->btnSingaporeServer->isChecked());
        QVERIFY(!ui()->btnChinaServer->isChecked());
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->ConnectRemove("PCAST2", "127.0.0.1:47012", "127.0.0.1:47012"), 0);
    }

    // The card's button aborts the exchange: not confirmed.
    void switchCancelled()
    {
        slot->setSwitchReply(QByteArray());
        BackendRig::CardCollector cards(true);
        QElapsedTimer t;
        t.start();
        ui()->btnSingaporeServer->click();
        QVERIFY(cards.loadingPressed);
        QCOMPARE(cards.texts, QStringList() << NoReply);
        QVERIFY(t.elapsed() < window->waits().switchTimeout);
        QVERIFY(!QFile::exists(iniPath()));
    }

    // Closing the window ends a running switch or query wherever it stands
    // (in the mapping pauses, connecting, waiting for the reply): no card
    // after it, nothing written, stored or restarted, the local mapping gone,
    // and the click returns long before the step's own time-outs. The next
    // step works again.
    void closedMidStep_data()
    {
        QTest::addColumn<bool>("query");
        QTest::addColumn<int>("at");
        QTest::newRow("switch, mapping pause") << false << 20;
        QTest::newRow("switch, pause before connecting") << false << 90;
        QTest::newRow("switch, waiting for the reply") << false << 400;
        QTest::newRow("query, pause before connecting") << true << 40;
        QTest::newRow("query, waiting for the reply") << true << 400;
    }
    void closedMidStep()
    {
        QFETCH(bool, query);
        QFETCH(int, at);
        slot->setSwitchReply(QByteArray());
        slot->setVersionReply(QByteArray());
        const QByteArray before = BackendRig::readFile(cfgPath());
        QStringList texts;
        {
            BackendRig::CardCollector cards;
            QTimer::singleShot(at, window, [this] { window->close(); });
            QElapsedTimer t;
            t.start();
            (query ? ui()->btnQueryStatus : ui()->btnSingaporeServer)->click();
            const int own = query ? window->waits().queryTimeout : window->waits().switchTimeout;
            QVERIFY2(t.elapsed() < own / 2, QByteArray::number(t.elapsed()).constData());
            QTest::qWait(100);
            texts = cards.texts;
        }
        QCOMPARE(texts, QStringList());
        QVERIFY(!PLCDownloadAssistant::loadingCard());
        QVERIFY(!mapped("127.0.0.1:7540"));
        QCOMPARE(BackendRig::readFile(cfgPath()), before);
        QVERIFY(!QFile::exists(iniPath()));
        if (at < 50)
            QCOMPARE(slot->recordsOf(query ? "version" : "switch").size(), 0);

        window->show();
        window->setSnText(QStringLiteral("PCAST2"));
        slot->setVersionReply("check_device_version#V1.0");
        QCOMPARE(clickAnswering(ui()->btnQueryStatus), QStringList() << Online);
    }

    // The query's card button ends the query at once: not online, unmapped.
    void queryCancelled()
    {
        slot->setVersionReply(QByteArray());
        BackendRig::CardCollector cards(true);
        QElapsedTimer t;
        t.start();
        ui()->btnQueryStatus->click();
        QVERIFY(cards.loadingPressed);
        QCOMPARE(cards.texts, QStringList() << NotOnline);
        QVERIFY(t.elapsed() < window->waits().queryTimeout);
        QVERIFY(!mapped("127.0.0.1:7540"));
    }

    // The configuration already names the target: the choice is stored before
    // the panel is told; after the confirmation nothing is written and the
    // client keeps running unrestarted. A text with neither host likewise.
    void nothingToReplace_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<bool>("savedFirst");
        QTest::newRow("already Singapore") << QByteArray(BackendRig::SingaporeHost) << true;
        QTest::newRow("neither host") << QByteArray("tunnel.elsewhere.example") << false;
    }
    void nothingToReplace()
    {
        QFETCH(QByteArray, server);
        QFETCH(bool, savedFirst);
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), Panels, server));
        const QByteArray before = BackendRig::readFile(cfgPath());
        const QDateTime stamp = QFileInfo(cfgPath()).lastModified();
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->ConnectAdd("PCAST2", "127.0.0.1:47012", "127.0.0.1:47012"), 0);
        TestSupport::LogCapture log;
        QCOMPARE(clickAnswering(ui()->btnSingaporeServer), QStringList() << Device);
        QCOMPARE(log.contains("配置已经是新加坡服务器，无需替换"), savedFirst);
        QVERIFY(log.contains(QStringLiteral("配置文件中未找到 %1，可能已经是新加坡服务器配置").arg(BackendRig::ChinaHost)));
        QCOMPARE(BackendRig::readFile(cfgPath()), before);
        QCOMPARE(QFileInfo(cfgPath()).lastModified(), stamp);
        QCOMPARE(storedType(), 111);
        QVERIFY(mapped("127.0.0.1:47012"));
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->ConnectRemove("PCAST2", "127.0.0.1:47012", "127.0.0.1:47012"), 0);
    }

    // Switches that end before the panel is told: a log line, no card, nothing
    // sent or stored, the clicked button left checked.
    void switchEndsEarly_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no configuration file") << "missing" << "配置文件不存在：";
        QTest::newRow("unreadable") << "unreadable" << "无法打开配置文件：";
        QTest::newRow("not writable") << "readonly" << "无法写入配置文件：";
    }
    void switchEndsEarly()
    {
        QFETCH(QString, fault);
        QFETCH(QString, logged);
        std::unique_ptr<ReadOnlyFile> readOnly;
        if (fault == "missing") {
            QVERIFY(QFile::remove(cfgPath()));
        } else if (fault == "unreadable") {
            QVERIFY(QFile::remove(cfgPath()) && QDir(fixture.programFolder()).mkdir("demoTunnel.cfg"));
        } else {
            readOnly = std::make_unique<ReadOnlyFile>(cfgPath());
            if (!readOnly->problem().isEmpty())
                OSTREL_MISSING_PRIVILEGE(readOnly->problem().constData());
            QVERIFY(!QFileInfo(cfgPath()).isWritable());
            QFile probe(cfgPath());
            QVERIFY(!probe.open(QIODevice::ReadWrite));
        }
        TestSupport::LogCapture log;
        ui()->btnSingaporeServer->click();
        QVERIFY(log.contains(logged));
        if (fault == "missing")
            QVERIFY(log.contains(fixture.programFolder() + "/demoTunnel.cfg"));
        QCOMPARE(slot->connectionCount(), 0);
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(ui()->btnSingaporeServer->isChecked());
        QVERIFY(!log.contains("card:"));
    }

    // The panel is not in the kit's list: the mapping is refused and the
    // local port is never opened (any local listener could answer there).
    void switchUnknownPanel()
    {
        window->setSnText(QStringLiteral("UNKNOWN9"));
        QTcpServer squatter;
        const bool bound = squatter.listen(QHostAddress::LocalHost, 7540);
        TestSupport::LogCapture log;
        QCOMPARE(clickAnswering(ui()->btnSingaporeServer), QStringList() << SwitchNoConnection);
        QVERIFY(log.contains("ConnectAdd failed, bvncConn="));
        if (bound)
            QVERIFY(!squatter.hasPendingConnections());
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(BackendRig::readFile(cfgPath()).contains(BackendRig::ChinaHost));
    }

    // Nothing answers behind the mapping: the tunnel closes the connection;
    // not confirmed.
    void switchPanelAbsent()
    {
        window->setSnText(QStringLiteral("NOBODY"));
        QCOMPARE(clickAnswering(ui()->btnSingaporeServer), QStringList() << NoReply);
        QVERIFY(!QFile::exists(iniPath()));
    }

    // The status query: any reply means online; none in time, or no panel,
    // means not online; the mapping is removed afterwards.
    void query_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<int>("requests");
        QTest::newRow("reply") << "PCAST2" << QByteArray("check_device_version#V1.0") << (QStringList() << Online) << 1;
        QTest::newRow("any reply") << "PCAST2" << QByteArray("x") << (QStringList() << Online) << 1;
        QTest::newRow("no reply") << "PCAST2" << QByteArray() << (QStringList() << NotOnline) << 1;
        QTest::newRow("panel absent") << "NOBODY" << QByteArray() << (QStringList() << NotOnline) << 0;
        QTest::newRow("unknown panel") << "UNKNOWN9" << QByteArray()
                                       << (QStringList() << QueryNoConnection << NotOnline) << 0;
    }
    void query()
    {
        QFETCH(QString, sn);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, cards);
        QFETCH(int, requests);
        if (reply.isEmpty())
            window->setWaits(BackendRig::shortWindowWaits());
        window->setSnText(sn);
        slot->setVersionReply(reply);
        TestSupport::LogCapture log;
        QCOMPARE(clickAnswering(ui()->btnQueryStatus), cards);
        QCOMPARE(slot->recordsOf("version").size(), requests);
        if (!reply.isEmpty())
            QVERIFY(log.contains("收到服务器回复：") && log.contains(QString::fromUtf8(reply)));
        QVERIFY(!mapped("127.0.0.1:7540"));
        QVERIFY(!QFile::exists(iniPath()));
    }
};

QTEST_MAIN(TestBackendServer)
#include "tst_backendserver.moc"
