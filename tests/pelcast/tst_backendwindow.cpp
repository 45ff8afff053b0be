/*
 * Runs the backend window against a peer in the same process that plays the panel, and checks both
 * ends: the form's texts and what the peer received. One window serves nearly all tests, while the
 * peer and the register slave are made fresh before each test. A channel test picks a kind,
 * presses the create button and follows the result; cleanup() then presses disconnect, so the next
 * test starts with an idle window. Window and peer share one event loop, so the panel's replies
 * are awaited with waits that keep it turning.
 */
#include "backendrig.h"

#include "apps/pelcast/backendtunnel.h"
#include "core/programfolder.h"
#include "plcchannel/pcapoperator.h"
#include "plcchannel/virtualportsmanager.h"
#include "tests/support/modbusrtuslave.h"
#include "tests/support/passthroughpeer.h"
#include "tests/support/requiredtools.h"
#include "tests/widgets/kit/plaindrawing.h"

#include "apps/pelcast/backendform.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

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
    // Made in init() and deleted in cleanup(), so its records and connection count start afresh in
    // each test.
    PassThroughPeer *slot = nullptr;
    ModbusRtuSlave plc { 1 };
    QTemporaryDir viewerDir;

    Pelcast::Ui::PLCDownloadAssistant *ui() { return window->form(); }

    void choose(const QString &kind)
    {
        // findText() gives -1 for a text not in the list, which would clear the selection, so the
        // kind must match an entry exactly.
        ui()->comboBox_pcap->setCurrentIndex(ui()->comboBox_pcap->findText(kind));
    }

    QString cfgPath() const { return fixture.programFolder() + QStringLiteral("/demoTunnel.cfg"); }

    // Connects a tool to the local port and waits up to 3 s for the connection to come out at the
    // server behind the mapping. Connecting alone would show only a local listener. The connection
    // is taken off the queue before returning, so a second call needs a new one to succeed.
    bool reaches(quint16 port, QTcpServer &behind)
    {
        QTcpSocket tool;
        tool.connectToHost(QHostAddress::LocalHost, port);
        if (!tool.waitForConnected(3000))
            return false;
        QElapsedTimer t;
        t.start();
        // qWait() turns the event loop, without which the server would not notice the connection.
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
        // The variant and the configuration come before the window and the tunnel client are made,
        // so that both start with them.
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
        // An earlier test may have changed the tunnel configuration or left a server choice; both
        // go back to the start state.
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), Panels));
        QFile::remove(fixture.programFolder() + "/serverConfig.ini");
        slot = new PassThroughPeer(PassThroughPeer::TunnelSlot, this);
        QVERIFY(slot->listen(QHostAddress("127.0.0.41"), 7540));
        // A fresh slave drops registers written by the last test; the responder refers to the
        // member, so it answers from the new one.
        plc = ModbusRtuSlave(1);
        slot->setPlcResponder([this](const QByteArray &bytes) { return plc.feed(bytes); });
        window->setSnText(QStringLiteral("PCAST1"));
    }
    void cleanup()
    {
        // Disconnecting while the peer still stands closes the channel as a user would; deleting
        // the peer first would look like a vanished panel and could start a reconnection.
        ui()->pushButtonDisConnectChannel->click();
        QVERIFY(!window->isChannelBusy());
        delete slot;
        slot = nullptr;
    }

    // The tip quotes the panel's and the tunnel's texts: shown as they stand.
    void tipShowsTheTextAsWritten()
    {
        // A label with automatic format detection would take this for rich text and draw a green
        // heading instead of the tags.
        const QString markup = QStringLiteral("<h1 style=\"color:green\">COM#Maker</h1>");
        window->setTipText(markup);
        QCOMPARE(ui()->labelTip->text(), markup);
        QCOMPARE(ui()->labelTip->textFormat(), Qt::PlainText);
        QCOMPARE(PlainDrawing::differs(ui()->labelTip, markup), QString());
    }

    // COM1: "COM#COM1", then "COM#PCAP#"; the tool on COM30 gets its register
    // answers through "PLC#VL01" frames; closing sends "PLC#disconnect".
    void serialChannel_data()
    {
        // The same steps must pass whether answers come one per write or run together, since a
        // stream socket keeps no message borders.
        QTest::addColumn<bool>("merge");
        QTest::addColumn<int>("split");
        QTest::newRow("one answer per write") << false << 0;
        QTest::newRow("answers merged") << true << 0;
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
        if (split == 0)
            QCOMPARE(ui()->labelTip->text(), QString("COM#Maker#FX3U-32MT#7#1#0#0"));
        // A second press while the channel stands changes nothing.
        ui()->labelTip->setText("unchanged");
        // The marker text would be overwritten if the press began a new channel.
        ui()->pushButtonCreateChannel->click();
        QCOMPARE(ui()->labelTip->text(), QString("unchanged"));

        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(PLCTOOL_STANDIN, { VirtualPortsManager::portPath("COM30"), "1", "10" });
        QVERIFY(tool.waitForStarted(3000));
        // The register answers are made in this process, so the wait must keep its event loop
        // turning; waitForFinished() would block it and the tool would get no reply.
        QSignalSpy finished(&tool, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        QVERIFY(finished.wait(15000));
        const QByteArray out = tool.readAll();
        QVERIFY2(tool.exitCode() == 0, out.constData());
        QCOMPARE(out.trimmed(), QByteArray("ok 10"));
        // The slave's own view, beside the tool's: register 9 must end as 163, and no bad frame
        // may have been counted.
        QCOMPARE(plc.reg(9), quint16(100 + 63));
        QCOMPARE(plc.badFrames(), 0);
        QVERIFY(!slot->recordsOf("VL01").isEmpty());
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
        // Only the connection goes; the peer keeps listening, so the channel can come back to it.
        slot->dropClients();
        QTRY_COMPARE_WITH_TIMEOUT(slot->connectionCount(), 2, 5000);
        // The peer's records run on across connections: the first handshake, then the same one
        // again, with COM2 still chosen.
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("COM"), (QList<QByteArray>() << "COM2" << "PCAP#" << "COM2" << "PCAP#"),
                                  5000);
        // exists() follows a link, so it holds only if the port behind COM30 is there too.
        QVERIFY(QFileInfo::exists(VirtualPortsManager::portPath("COM30")));
        QTRY_COMPARE_WITH_TIMEOUT(window->channel()->state(), State::HmiReady, 5000);
    }

    // Closing with the title bar's × or deleting the window with a serial
    // channel open takes the port pair down: no link is left under its names.
    void leavingRemovesPortLinks_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("×") << true;
        QTest::newRow("deleted") << false;
    }
    void leavingRemovesPortLinks()
    {
        QFETCH(bool, closeButton);
        // A second window, since the shared one must outlive the test. It can take the COM30 pair
        // because cleanup() left the first without a channel.
        std::unique_ptr<PLCDownloadAssistant> other(new PLCDownloadAssistant);
        other->setWaits(BackendRig::shortWindowWaits());
        other->setChannelWaits(BackendRig::shortChannelWaits());
        other->show();
        other->setSnText(QStringLiteral("PCAST1"));
        auto *form = other->form();
        form->comboBox_pcap->setCurrentIndex(form->comboBox_pcap->findText("COM1"));
        form->pushButtonCreateChannel->click();
        QTRY_COMPARE_WITH_TIMEOUT(other->channel()->state(), State::HmiReady, 5000);
        // Both ends of the pair are checked with isSymLink(), which is also true for a link whose
        // target has gone, so a leftover that exists() would miss is caught.
        const QStringList links { VirtualPortsManager::portPath("COM30"), VirtualPortsManager::portPath("COM31") };
        for (const QString &link : links)
            QVERIFY(QFileInfo(link).isSymLink());
        if (closeButton) {
            // Closing must remove the links by itself: they are checked before the window is
            // deleted, or its destructor could do the work instead.
            form->closeButton->click();
            QVERIFY(!other->isVisible());
            for (const QString &link : links)
                QVERIFY2(!QFileInfo(link).isSymLink(), qPrintable(link));
            QTRY_COMPARE(slot->recordsOf("disconnect").size(), 1);
        }
        other.reset();
        for (const QString &link : links)
            QVERIFY2(!QFileInfo(link).isSymLink(), qPrintable(link));
        window->setSnText(QStringLiteral("PCAST1"));
    }

    void mappings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("tip");
        // HMI and VNC use fixed local ports; for PLC the port comes from the form, so the row's
        // number is typed in.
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
        // The server plays the panel's side of the mapping. For PLC the connection arrives here as
        // well, though the form names 192.168.1.10.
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
        // The first reaches() used up its connection, so this one has come through the new
        // mapping.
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
        // The serial number here is not blank: it begins with a space, and the window must still
        // treat it as empty.
        QTest::newRow("empty serial number") << " PCAST1" << "192.168.1.10" << "502" << "设备序列号为空";
        QTest::newRow("no PLC address") << "PCAST1" << "" << "47012" << "请填写PLC的IP";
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
        // No mapping was made.
        char record[TunnelKit::RecordSize];
        QVERIFY(TunnelKit::LocalMappingQuery("127.0.0.1:47012", record) != 0);
        choose("COM1");
    }

    // A PLC address typed only in part is no address: the mapping is refused
    // and nothing listens on the local port.
    void incompletePlcAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        // The field keeps its dots for the parts not typed, so its text is not empty here and the
        // refusal has another tip than in refusedInput().
        QTest::newRow("first part") << "192" << "192...";
        QTest::newRow("three parts") << "192.168.1" << "192.168.1.";
    }
    void incompletePlcAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        choose("PLC");
        ui()->plcIpEdit->clear();
        ui()->plcIpEdit->setFocus();
        // The keys must go in at the first part; home(false) moves the cursor there without
        // selecting.
        ui()->plcIpEdit->home(false);
        QTest::keyClicks(ui()->plcIpEdit, typed);
        QCOMPARE(ui()->plcIpEdit->text(), field);
        ui()->plcPortEdit->setText("47013");
        ui()->pushButtonCreateChannel->click();
        QCOMPARE(ui()->labelTip->text(), QString("建立PLC通道失败，请检查网络。"));
        QCOMPARE(ui()->pushButtonCreateChannel->text(), QString("创建下载通道"));
        char record[TunnelKit::RecordSize];
        QVERIFY(TunnelKit::LocalMappingQuery("127.0.0.1:47013", record) != 0);
        QTcpSocket tool;
        tool.connectToHost(QHostAddress::LocalHost, 47013);
        QVERIFY(!tool.waitForConnected(1000));
        choose("COM1");
    }

    // An unknown panel: the kit refuses the mapping; the tip says so.
    void mappingFails()
    {
        window->setSnText("UNKNOWN9");
        choose("VNC");
        ui()->pushButtonCreateChannel->click();
        // UNKNOWN9 is not in the tunnel configuration; the tip carries the kit's error code in
        // place of %1.
        QCOMPARE(ui()->labelTip->text(), QString("建立VNC通道失败 %1，请检查网络。").arg(int(TunnelKit::ErrUnknownPeer)));
        QCOMPARE(ui()->pushButtonCreateChannel->text(), QString("创建下载通道"));
        // A failed VNC mapping leaves the window busy, so disconnect is pressed before the next
        // kind is tried. The serial channel below frees the window itself when it fails.
        QVERIFY(window->isChannelBusy());
        ui()->pushButtonDisConnectChannel->click();
        choose("COM1");
        ui()->pushButtonCreateChannel->click();
        QTRY_COMPARE(ui()->labelTip->text(), QString("  透传通道建立失败"));
        QVERIFY(!window->isChannelBusy());
    }

    void restoredServerChoice_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("singapore");
        // Of these rows only 111 selects Singapore; 112, a text and a missing value all fall to
        // the China server.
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
        // QSettings rereads a file only when its size or time changed, and the
        // rows write files of one size within the same instant.
        static int row = 0;
        // The bytes must be written out before the time is set, or a later write would stamp the
        // present time over it. The rows then get times 1, 2, 3 and 4 s ahead, so each file looks
        // changed even where two have the same length of 15 bytes.
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(++row), QFileDevice::FileModificationTime));
        f.close();
        window->restoreServerSelection();
        QCOMPARE(ui()->btnSingaporeServer->isChecked(), singapore);
        QCOMPARE(ui()->btnChinaServer->isChecked(), !singapore);
    }

    void tipCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        // Codes 0, 2 and 3 become messages; a number without a message, a negative one and a text
        // that is no number are shown unchanged.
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

    // The form in English leaves no Chinese text on it (labels, buttons, tool
    // tips, place-holders, the title) but the heading, and Chinese comes back.
    void formInBothLanguages()
    {
        // Chinese is recognised by the ideograph range U+4E00 to U+9FFF; punctuation does not
        // count.
        const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        window->changeLanguage(false);
        QStringList left;
        // Finds are collected with the widget's name and compared once at the end, so a failure
        // names every leftover and not just the first.
        auto check = [&](QWidget *w, const QString &text) {
            if (text.contains(han))
                left << w->objectName() + QLatin1String(": ") + text;
        };
        check(window, window->windowTitle());
        for (QWidget *w : window->findChildren<QWidget *>()) {
            check(w, w->toolTip());
            if (auto *label = qobject_cast<QLabel *>(w)) {
                // The tip holds whatever was last put there, and the heading is checked on its own
                // below.
                if (label != ui()->labelTip && label != ui()->titleLabel)
                    check(w, label->text());
            } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                check(w, button->text());
            } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
                check(w, edit->placeholderText());
            }
        }
        QCOMPARE(left, QStringList());
        // The heading has no English entry.
        QCOMPARE(ui()->titleLabel->text(), QString("远程PLC透传工具"));
        // Also hands the window back in Chinese, which the texts expected by other tests need.
        window->changeLanguage(true);
        QCOMPARE(ui()->titleLabel->text(), QString("远程PLC透传工具"));
        QVERIFY(ui()->pushButtonCreateChannel->text().contains(QStringLiteral("创建连接通道")));
    }

    // Qt's own texts (a file dialog's, a standard button's) follow each switch.
    void qtTextsFollowTheSwitch()
    {
        if (!TestSupport::QtTexts::chineseInstalled())
            OSTREL_MISSING_TOOL("Qt's translations (qttranslations5-l10n) are not installed");
        const TestSupport::QtTexts qt;
        window->changeLanguage(true);
        // The texts are polled because a switch may reach Qt's own strings on a later turn of the
        // event loop.
        QTRY_VERIFY2(TestSupport::hasChinese(qt.cancel()), qPrintable(qt.cancel()));
        QTRY_VERIFY2(TestSupport::hasChinese(qt.save()), qPrintable(qt.save()));
        window->changeLanguage(false);
        QTRY_COMPARE(qt.cancel(), QStringLiteral("Cancel"));
        QTRY_COMPARE(qt.save(), QStringLiteral("Save"));
        window->changeLanguage(true);
        QTRY_VERIFY2(TestSupport::hasChinese(qt.cancel()), qPrintable(qt.cancel()));
    }
};

QTEST_MAIN(TestBackendWindow)
#include "tst_backendwindow.moc"
