#include "backendrig.h"

#include "apps/pelcast/backendtunnel.h"
#include "core/programfolder.h"
#include "plcchannel/pcapoperator.h"
#include "plcchannel/virtualportsmanager.h"
#include "tests/support/modbusrtuslave.h"
#include "tests/support/passthroughpeer.h"

#include "ui_plcdownloadassistant.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// The backend window's roads through a real tunnel mapping: the serial
// channel to the pass-through peer, the HMI, VNC and PLC mappings, the server
// switch and the status query. Binds 127.0.0.1:7540, 7530, 12345 and 47011;
// the panel answers on 127.0.0.41.
namespace {
const TestSupport::Fixture fixture;
const QByteArray Panels = "PCAST1=127.0.0.41\n";
}

using Pelcast::PLCDownloadAssistant;
using State = Pelcast::PLCDownloadPassThrough::State;

class TestBackendWindow : public QObject
{
    Q_OBJECT
    PLCDownloadAssistant *window = nullptr;
    PassThroughPeer *slot = nullptr;
    ModbusRtuSlave plc { 1 };
    QTemporaryDir viewerDir;

    Ui::PLCDownloadAssistant *ui() { return window->form(); }

    void choose(const QString &kind)
    {
        ui()->comboBox_pcap->setCurrentIndex(ui()->comboBox_pcap->findText(kind));
    }

    QString cfgPath() const { return fixture.programFolder() + QStringLiteral("/demoTunnel.cfg"); }

    bool reaches(quint16 port, QTcpServer &behind)
    {
        QTcpSocket tool;
        tool.connectToHost(QHostAddress::LocalHost, port);
        if (!tool.waitForConnected(3000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!behind.hasPendingConnections() && t.elapsed() < 3000)
            QTest::qWait(10);
        const bool ok = behind.hasPendingConnections();
        delete behind.nextPendingConnection();
        return ok;
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_backendwindow");
        PCapOperator::setVariant(PCapOperator::Backend);
        TunnelKit::setConfigDirectory(fixture.programFolder());
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), Panels));
        window = new PLCDownloadAssistant;
        window->setWaits(BackendRig::shortWindowWaits());
        window->setChannelWaits(BackendRig::shortChannelWaits());
        Pelcast::VNCTunnelConnect::getInstance()->setRestartPause(200);
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->StatusGet(), 0);
        window->show();
        // The viewer stand-in, found on the program path.
        QVERIFY(QFile::copy(STANDIN_PROGRAM, viewerDir.filePath("vncviewer")));
        qputenv("PATH", QFile::encodeName(viewerDir.path()) + ":" + qgetenv("PATH"));
        qputenv("STANDIN_RECORD_DIR", QFile::encodeName(viewerDir.path()));
    }
    void cleanupTestCase()
    {
        delete window;
        VirtualPortsManager::deleteAll();
    }
    void init()
    {
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), Panels));
        QFile::remove(fixture.programFolder() + "/serverConfig.ini");
        slot = new PassThroughPeer(PassThroughPeer::TunnelSlot, this);
        QVERIFY(slot->listen(QHostAddress("127.0.0.41"), 7540));
        plc = ModbusRtuSlave(1);
        slot->setPlcResponder([this](const QByteArray &bytes) { return plc.feed(bytes); });
        window->setSnText(QStringLiteral("PCAST1"));
    }
    void cleanup()
    {
        ui()->pushButtonDisConnectChannel->click();
        QVERIFY(!window->isChannelBusy());
        delete slot;
        slot = nullptr;
    }

    // COM1: "COM#COM1", then "COM#PCAP#"; the tool on COM30 gets its register
    // answers through "PLC#VL01" frames; closing sends "PLC#disconnect".
    void serialChannel_data()
    {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<int>("split");
        QTest::newRow("one answer per write") << false << 0;
        QTest::newRow("answers merged") << true << 0;
        QTest::newRow("answers cut in 3") << false << 3;
    }
    void serialChannel()
    {
        QFETCH(bool, merge);
        QFETCH(int, split);
        slot->setMerge(merge);
        slot->setSplit(split);
        choose("COM1");
        ui()->pushButtonCreateChannel->click();
        QVERIFY(window->isChannelBusy());
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("COM"), (QList<QByteArray>() << "COM1" << "PCAP#"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(window->channel()->state(), State::HmiReady, 5000);
        QCOMPARE(ui()->pushButtonCreateChannel->text(), QString("HMI已准备就绪"));
        QCOMPARE(ui()->labelTip->text(), QString("COM#Maker#FX3U-32MT#7#1#0#0"));
        // A second press while the channel stands changes nothing.
        ui()->labelTip->setText("unchanged");
        ui()->pushButtonCreateChannel->click();
        QCOMPARE(ui()->labelTip->text(), QString("unchanged"));

        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(PLCTOOL_STANDIN, { VirtualPortsManager::portPath("COM30"), "1", "10" });
        QVERIFY(tool.waitForStarted(3000));
        QSignalSpy finished(&tool, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        QVERIFY(finished.wait(15000));
        const QByteArray out = tool.readAll();
        QVERIFY2(tool.exitCode() == 0, out.constData());
        QCOMPARE(out.trimmed(), QByteArray("ok 10"));
        QCOMPARE(plc.reg(9), quint16(100 + 63));
        QCOMPARE(plc.badFrames(), 0);
        QVERIFY(slot->recordsOf("VL01").size() >= 20);
        QVERIFY(slot->recordsOf("bad").isEmpty());

        ui()->pushButtonDisConnectChannel->click();
        QTRY_COMPARE(slot->recordsOf("disconnect").size(), 1);
        QCOMPARE(ui()->pushButtonCreateChannel->text(), QString("创建下载通道"));
        QVERIFY(ui()->labelTip->text().isEmpty());
        // The user closed it: no reconnection.
        QTest::qWait(600);
        QCOMPARE(slot->connectionCount(), 1);
    }

    // The panel vanishes mid-download: the channel says so and, after its
    // pause, connects again and the pair comes back under its names.
    void panelVanishes()
    {
        choose("COM2");
        ui()->pushButtonCreateChannel->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->channel()->state(), State::HmiReady, 5000);
        slot->dropClients();
        QTRY_COMPARE_WITH_TIMEOUT(slot->connectionCount(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("COM"), (QList<QByteArray>() << "COM2" << "PCAP#" << "COM2" << "PCAP#"),
                                  5000);
        QVERIFY(QFileInfo::exists(VirtualPortsManager::portPath("COM30")));
        QTRY_COMPARE_WITH_TIMEOUT(window->channel()->state(), State::HmiReady, 5000);
    }

    void mappings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("tip");
        QTest::newRow("HMI") << "HMI" << 12345 << "建立HMI通道成功，请在CORVATH使用127.0.0.1:12345地址进行操作。";
        QTest::newRow("VNC") << "VNC" << 7530 << "建立VNC通道成功";
        QTest::newRow("PLC") << "PLC" << 47011
                             << "建立PLC通道成功，请在PLC上使用127.0.0.1:47011(QN系列直接在节点上填写)地址进行操作。";
    }
    void mappings()
    {
        QFETCH(QString, kind);
        QFETCH(int, port);
        QFETCH(QString, tip);
        QTcpServer behind;
        QVERIFY(behind.listen(QHostAddress("127.0.0.41"), quint16(port)));
        QFile::remove(viewerDir.filePath("vncviewer.record"));
        choose(kind);
        QCOMPARE(ui()->plcParamsWidget->isVisibleTo(window), kind == "PLC");
        if (kind == "PLC") {
            ui()->plcIpEdit->setText("192.168.1.10");
            ui()->plcPortEdit->setText(QString::number(port));
        }
        ui()->pushButtonCreateChannel->click();
        QCOMPARE(ui()->labelTip->text(), tip);
        QCOMPARE(ui()->pushButtonCreateChannel->text(), QString("HMI已准备就绪"));
        QVERIFY(window->isChannelBusy());
        QVERIFY(reaches(quint16(port), behind));
        if (kind == "VNC") {
            QTRY_VERIFY(BackendRig::readFile(viewerDir.filePath("vncviewer.record")).contains("end"));
            const QByteArray record = BackendRig::readFile(viewerDir.filePath("vncviewer.record"));
            QVERIFY2(record.contains("arg 127.0.0.1:7530\n"), record.constData());
        }
        // Made again, it is removed and added: one mapping.
        ui()->pushButtonDisConnectChannel->click();
        ui()->pushButtonCreateChannel->click();
        QCOMPARE(ui()->labelTip->text(), tip);
        QVERIFY(reaches(quint16(port), behind));
        if (kind == "PLC")
            choose("COM1");
    }

    void refusedInput_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("tip");
        QTest::newRow("empty serial number") << " PCAST1" << "192.168.1.10" << "502" << "设备序列号为空";
        QTest::newRow("no PLC address") << "PCAST1" << "" << "502" << "请填写PLC的IP";
        QTest::newRow("no PLC port") << "PCAST1" << "192.168.1.10" << "" << "请填写PLC的端口";
    }
    void refusedInput()
    {
        QFETCH(QString, sn);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, tip);
        ui()->lineEditDeviceSn->setText(sn);
        choose("PLC");
        ui()->plcIpEdit->setText(ip);
        ui()->plcPortEdit->setText(port);
        ui()->pushButtonCreateChannel->click();
        QCOMPARE(ui()->labelTip->text(), tip);
        QVERIFY(!window->isChannelBusy());
        QVERIFY(window->channel());
        choose("COM1");
    }

    // An unknown panel: the kit refuses the mapping; the tip says so.
    void mappingFails()
    {
        window->setSnText("UNKNOWN9");
        choose("VNC");
        ui()->pushButtonCreateChannel->click();
        QCOMPARE(ui()->labelTip->text(), QString("建立VNC通道失败 %1，请检查网络。").arg(int(TunnelKit::ErrUnknownPeer)));
        QCOMPARE(ui()->pushButtonCreateChannel->text(), QString("创建下载通道"));
        QVERIFY(window->isChannelBusy());
        choose("COM1");
        ui()->pushButtonCreateChannel->click();
        QTRY_COMPARE(ui()->labelTip->text(), QString("  透传通道建立失败"));
        QVERIFY(!window->isChannelBusy());
    }

    // A confirmed switch rewrites the configuration atomically, keeps its
    // format, stores the choice and restarts the client.
    void confirmedSwitch()
    {
        const QByteArray before = BackendRig::readFile(cfgPath());
        TestSupport::ModalAnswerer answers;
        QStringList cards;
        BackendRig::dismissCards(answers, &cards, 2);
        ui()->btnSingaporeServer->click();
        QVERIFY(answers.wait());
        QCOMPARE(cards, (QStringList() << "恭喜您,设备已切换服务器成功!!!!" << "恭喜您,本地切换服务器成功!!!!"));
        QCOMPARE(slot->recordsOf("switch"), (QList<QByteArray>() << "111" << "111"));
        QByteArray expected = before;
        expected.replace(BackendRig::ChinaHost, BackendRig::SingaporeHost);
        QCOMPARE(BackendRig::readFile(cfgPath()), expected);
        QCOMPARE(window->loadServerType(), 111);
        QVERIFY(ui()->btnSingaporeServer->isChecked());
        QVERIFY(!ui()->btnChinaServer->isChecked());
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->StatusGet(), 0);
        QVERIFY(!PLCDownloadAssistant::loadingCard());
        ui()->btnChinaServer->click();
    }

    void unconfirmedSwitch_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("split");
        QTest::newRow("other text") << QByteArray("whatever#") << 2 << 0;
        QTest::newRow("no reply") << QByteArray() << 2 << 0;
        QTest::newRow("garbage after the first") << QByteArray("\x01\x02garbage") << 1 << 0;
    }
    void unconfirmedSwitch()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, after);
        QFETCH(int, split);
        slot->setSwitchReply(reply, after, false);
        slot->setSplit(split);
        const QByteArray before = BackendRig::readFile(cfgPath());
        TestSupport::ModalAnswerer answers;
        QStringList cards;
        BackendRig::dismissCards(answers, &cards, 1);
        ui()->btnSingaporeServer->click();
        QVERIFY(answers.wait());
        QCOMPARE(cards.value(0), QString("设备未回复,请确认设备是否已经联网并\n并更新为支持切换服务器的版本\n在设备中的LW61336设置为对应的服务器..."));
        QCOMPARE(BackendRig::readFile(cfgPath()), before);
        QCOMPARE(window->loadServerType(), 0);
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->StatusGet(), 0);
    }

    // The confirmation cut into pieces across reads still confirms.
    void splitConfirmation()
    {
        slot->setSplit(4);
        TestSupport::ModalAnswerer answers;
        QStringList cards;
        BackendRig::dismissCards(answers, &cards, 2);
        ui()->btnSingaporeServer->click();
        QVERIFY(answers.wait());
        QCOMPARE(cards.value(0), QString("恭喜您,设备已切换服务器成功!!!!"));
        QVERIFY(BackendRig::readFile(cfgPath()).contains(BackendRig::SingaporeHost));
    }

    // Without the panel's mapping nothing is sent to 127.0.0.1:7540.
    void switchWithoutMapping()
    {
        QTcpServer local;
        window->setSnText("UNKNOWN9");
        TestSupport::ModalAnswerer answers;
        QStringList cards;
        BackendRig::dismissCards(answers, &cards, 1);
        ui()->btnSingaporeServer->click();
        QVERIFY(answers.wait());
        QCOMPARE(cards.value(0), QString("连接设备失败，请确认设备是否已经联网并\n在设备中的LW61336设置为对应的服务器..."));
        QVERIFY(slot->recordsOf("switch").isEmpty());
        QVERIFY(!BackendRig::readFile(cfgPath()).contains(BackendRig::SingaporeHost));
    }

    // The client that does not come back after the restart gets an error card.
    void restartFails()
    {
        QTemporaryDir empty;
        TunnelKit::setConfigDirectory(empty.path());
        TestSupport::ModalAnswerer answers;
        QStringList cards;
        BackendRig::dismissCards(answers, &cards, 2);
        ui()->btnSingaporeServer->click();
        QVERIFY(answers.wait());
        TunnelKit::setConfigDirectory(fixture.programFolder());
        QCOMPARE(cards.value(1), QString("本地切换服务器失败，隧道客户端未能重新启动，请检查配置文件。"));
        QVERIFY(Pelcast::VNCTunnelConnect::getInstance()->StatusGet() != 0);
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->StarTunnel(), 0);
    }

    void configurationFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("nested");
        QTest::addColumn<QString>("log");
        QTest::newRow("missing") << QByteArray() << false << "配置文件不存在：";
        QTest::newRow("both hosts") << QByteArray("[client]\nserver=cn.tunnel.velmora.net:7781\n#sg.tunnel.velmora.net\n[peers]\nPCAST1=127.0.0.41\n")
                                    << true << "已切换到";
    }
    void configurationFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, nested);
        QFETCH(QString, log);
        QFile::remove(cfgPath());
        const QString nestedPath = fixture.programFolder() + "/VNCTunnel/demoTunnel.cfg";
        if (nested) {
            QDir(fixture.programFolder()).mkpath("VNCTunnel");
            QFile f(nestedPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(PLCDownloadAssistant::tunnelConfigPath(), nested ? nestedPath : cfgPath());
        TestSupport::LogCapture capture;
        TestSupport::ModalAnswerer answers;
        QStringList cards;
        if (nested)
            BackendRig::dismissCards(answers, &cards, 2);
        ui()->btnSingaporeServer->click();
        QVERIFY(answers.wait());
        QVERIFY2(!capture.lines().filter(log).isEmpty(), qPrintable(capture.lines().join('\n')));
        if (nested) {
            QCOMPARE(BackendRig::readFile(nestedPath).count(BackendRig::SingaporeHost), 2);
            QFile::remove(nestedPath);
        } else {
            QVERIFY(slot->recordsOf("switch").isEmpty());
            QVERIFY(cards.isEmpty());
        }
    }

    void statusQuery_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("card");
        QTest::newRow("online") << QByteArray("version#1") << "设备正常在线!!!!";
        QTest::newRow("no reply") << QByteArray() << "请确认设备是否联网或设备版本是否支持...";
    }
    void statusQuery()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, card);
        slot->setVersionReply(reply);
        TestSupport::ModalAnswerer answers(15000);
        QStringList cards;
        BackendRig::dismissCards(answers, &cards, 1);
        ui()->btnQueryStatus->click();
        QVERIFY(answers.wait());
        QCOMPARE(cards, QStringList() << card);
        QCOMPARE(slot->recordsOf("version").size(), 1);
    }

    void restoredServerChoice_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("singapore");
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("111") << QByteArray("ServerType=111\n") << true;
        QTest::newRow("112") << QByteArray("ServerType=112\n") << false;
        QTest::newRow("text") << QByteArray("ServerType=abc\n") << false;
    }
    void restoredServerChoice()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, singapore);
        QFile f(fixture.programFolder() + "/serverConfig.ini");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
        f.close();
        window->restoreServerSelection();
        QCOMPARE(ui()->btnSingaporeServer->isChecked(), singapore);
        QCOMPARE(ui()->btnChinaServer->isChecked(), !singapore);
    }

    void tipCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << "0" << "  透传通道建立失败";
        QTest::newRow("2") << "2" << "  连接超时，请检查HMI与设备间的连接";
        QTest::newRow("3") << "3" << "  请移步到PLC上位操作对应的PLC";
        QTest::newRow("4") << "4" << "4";
        QTest::newRow("-1") << "-1" << "-1";
        QTest::newRow("text") << "x1" << "x1";
    }
    void tipCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        window->setTipText(code);
        QCOMPARE(ui()->labelTip->text(), shown);
    }
};

QTEST_MAIN(TestBackendWindow)
#include "tst_backendwindow.moc"
