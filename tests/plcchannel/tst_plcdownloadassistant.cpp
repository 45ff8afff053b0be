/*
 * Works the assistant dialog from outside: a test finds its widgets by object name, emits a
 * button's signal and compares the texts and enabled states that follow. Each test builds its own
 * dialog, while init() gives it a new relay on loopback, a reset driver script and an empty token
 * setting. Driver frames and relay answers have to be in place before the create button is
 * pressed, since the PLC test starts by itself as soon as the link is up. The dialog's channel
 * then runs on the event loop, so results are awaited with QTRY checks.
 */
#include "channelrig.h"
#include "plcchannel/plcdownloadassistant.h"
#include "tests/support/guitest.h"
#include "platform/passwordstore.h"
#include "tests/support/requiredtools.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// The assistant dialog over the relay peer, the scripted driver and a real pair.
namespace {
// Constructed during static initialization, so its setup is done before QTEST_MAIN creates the
// application object.
const TestSupport::Fixture fixture;
}

class TestPLCDownloadAssistant : public QObject
{
    Q_OBJECT
    QTemporaryDir folder;
    QTemporaryDir runtime;
    // Lives from init() to cleanup(), so no connection count or responder carries over from one
    // test to the next.
    PassThroughPeer *relay = nullptr;

    template<typename T>
    static T *child(QWidget *w, const char *name)
    {
        // findChild() gives null for an unknown name or another widget type, and the callers use
        // the result at once, so the names must match the dialog's object names exactly.
        return w->findChild<T *>(QLatin1String(name));
    }
    static QString text(QWidget *w, const char *name) { return child<QLineEdit>(w, name)->text(); }
    static QString button(QWidget *w, const char *name) { return child<QPushButton>(w, name)->text(); }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_plcdownloadassistant");
        QVERIFY(ChannelRig::prepareFolder(folder, runtime));
    }
    void init()
    {
        // The folder is shared by the whole class, so the reset comes before a test scripts its
        // own answers.
        ChannelRig::script(folder.path(), "reset");
        relay = new PassThroughPeer(PassThroughPeer::RelayServer, this);
        // The relay must listen before the settings are pointed at it, because no fixed port is
        // given here.
        QVERIFY(relay->listen(QHostAddress::LocalHost));
        ChannelRig::pointAtRelay(*relay);
        // tokenFromKeyring() writes this setting, and construction() expects an empty token.
        ApplicationConfigManager::instance()->setData("plcRelayToken", QString());
    }
    void cleanup()
    {
        delete relay;
        relay = nullptr;
        VirtualSerial::deleteAll();
    }

    void construction()
    {
        PLCDownloadAssistant dlg;
        QVERIFY(!child<QPushButton>(&dlg, "pushButtonPLCInfo")->isEnabled());
        QVERIFY(!child<QPushButton>(&dlg, "pushButtonDisConnectChannel")->isEnabled());
        QVERIFY(child<QRadioButton>(&dlg, "radioButtonDownLoad")->isChecked());
        QCOMPARE(text(&dlg, "lineEditCOM1"), QString("COM30"));
        QCOMPARE(text(&dlg, "lineEditSerialNumber"), QString("VL002"));
        // No token is built in.
        QCOMPARE(dlg.token(), QString());
        // The dialog is never shown, so isVisible() would be false for its children whatever the
        // selection; isHidden() tells which groups were hidden on purpose. Index 3 brings up the
        // capture group, index 2 the network group.
        child<QComboBox>(&dlg, "ComboBoxVLCOM")->setCurrentIndex(3);
        QCOMPARE(child<QComboBox>(&dlg, "comboBox_pcap")->count(), 2);
        QVERIFY(!child<QGroupBox>(&dlg, "groupBox_pcap")->isHidden());
        QVERIFY(child<QRadioButton>(&dlg, "radioButtonTunnal")->isHidden());
        child<QComboBox>(&dlg, "ComboBoxVLCOM")->setCurrentIndex(2);
        QVERIFY(!child<QGroupBox>(&dlg, "netGroupBox")->isHidden());
        QVERIFY(child<QGroupBox>(&dlg, "groupBox_pcap")->isHidden());
        // Without a channel there is nothing to disconnect, and the call reports false.
        QVERIFY(!dlg.disConnectChannel());
    }

    // The setting wins when it holds a token; with the setting empty, the dialog takes the token
    // from the keyring. A new dialog is built for each source.
    void tokenFromKeyring()
    {
        ApplicationConfigManager::instance()->setData("plcRelayToken", "from-settings");
        {
            PLCDownloadAssistant dlg;
            QCOMPARE(dlg.token(), QString("from-settings"));
        }
        ApplicationConfigManager::instance()->setData("plcRelayToken", QString());
        if (!PasswordStore::write("plcRelayToken", "from-keyring"))
            OSTREL_MISSING_TOOL("no keyring answers here");
        PLCDownloadAssistant dlg;
        QCOMPARE(dlg.token(), QString("from-keyring"));
        // The keyring outlives the process, and a leftover entry would give later dialogs a token
        // although their setting is empty.
        PasswordStore::remove("plcRelayToken");
    }

    void comInfo_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QStringList>("fields"); // maker, model, baud, data, parity, stop
        // Parts are counted from 0 after splitting at '#'. Here part 3 is 3 and shows 9600, part 4
        // is 1 and shows 8 data bits, part 5 is 2 and shows ODD, part 6 is 1 and shows 2 stop
        // bits.
        QTest::newRow("full") << "COM#Maker#FX3U#3#1#2#1" << QStringList { "Maker", "FX3U", "9600", "8", "ODD", "2" };
        // A baud index of 10 has no entry, so the field keeps its empty text, while the unknown
        // stop value 7 is shown as it came. Data index 0 gives 7 bits and parity index 0 gives
        // NONE.
        QTest::newRow("baud 10 kept") << "COM#M#X#10#0#0#7" << QStringList { "M", "X", "", "7", "NONE", "7" };
        QTest::newRow("negative baud") << "COM#M#X#-1#5#9#0" << QStringList { "M", "X", "", "", "", "1" };
        // Five parts are enough for maker and model but not for the line settings, which stay
        // empty although a baud index is there. With three parts even maker and model stay empty.
        QTest::newRow("five parts") << "COM#M#X#3#1" << QStringList { "M", "X", "", "", "", "" };
        QTest::newRow("three parts") << "COM#M#X" << QStringList { "", "", "", "", "", "" };
    }
    void comInfo()
    {
        QFETCH(QString, info);
        QFETCH(QStringList, fields);
        PLCDownloadAssistant dlg;
        dlg.setComInfo(info);
        // The order matches the columns of the data rows, so index i pairs a widget with its
        // expected text.
        const char *names[] = { "lineEditPLC", "lineEditPLC_2", "lineEditBautRate", "lineEditDataBit", "lineEditCRC", "lineEditStopBit" };
        for (int i = 0; i < 6; ++i)
            QCOMPARE(text(&dlg, names[i]), fields.at(i));
    }

    // Create: HmiReady starts the PLC test at once, and its success shows.
    void createRunsTest()
    {
        ChannelRig::script(folder.path(), "testFrames", "0102");
        ChannelRig::script(folder.path(), "testAnswer", "0304");
        // The relay returns the same bytes as the scripted testAnswer, which makes the test pass.
        relay->setPlcResponder([](const QByteArray &) { return QByteArray::fromHex("0304"); });
        PLCDownloadAssistant dlg;
        // Emitting the signal directly bypasses the button's enabled state, so the second press
        // further down also reaches the dialog.
        emit child<QPushButton>(&dlg, "pushButtonCreateChannel")->pressed();
        QVERIFY(dlg.channel());
        // The channel exists only after the press, so the short waits go in now, before QTRY runs
        // the event loop.
        dlg.channel()->setWaits(ChannelRig::shortWaits());
        QTRY_COMPARE_WITH_TIMEOUT(button(&dlg, "pushButtonPLCInfo"), QString("通讯返回成功！"), 5000);
        QCOMPARE(button(&dlg, "pushButtonCreateChannel"), QString("HMI已准备就绪"));
        QCOMPARE(text(&dlg, "lineEditPLC_2"), QString("FX3U-32MT"));
        QVERIFY(!dlg.channel()->isFileSent());
        // A second press while busy changes nothing.
        emit child<QPushButton>(&dlg, "pushButtonCreateChannel")->pressed();
        QCOMPARE(relay->connectionCount(), 1);
        QVERIFY(dlg.disConnectChannel());
        QTRY_COMPARE(button(&dlg, "pushButtonCreateChannel"), QString("创建下载通道"));
        QVERIFY(child<QRadioButton>(&dlg, "radioButtonDownLoad")->isEnabled());
    }

    // A test whose answer never comes ends with the assistant's wait.
    void testTimeoutEndsTest()
    {
        // No testAnswer and no relay responder are set, so the test stays open until it is ended
        // from outside.
        ChannelRig::script(folder.path(), "testFrames", "0102");
        PLCDownloadAssistant dlg;
        emit child<QPushButton>(&dlg, "pushButtonCreateChannel")->pressed();
        QTRY_COMPARE_WITH_TIMEOUT(button(&dlg, "pushButtonPLCInfo"), QString("正在获取通讯返回"), 5000);
        QVERIFY(dlg.channel()->isPlcTesting());
        TestSupport::ModalAnswerer answers;
        // Armed beforehand, because the modal box blocks inside handleTestTimeout() until
        // something accepts it.
        auto box = answers.acceptBox();
        // Called directly, which spares the test the dialog's real waiting time.
        dlg.handleTestTimeout();
        QVERIFY(box->seen);
        QCOMPARE(box->text, QString("PLC通信返回超时"));
        QVERIFY(!dlg.channel()->isPlcTesting());
        QCOMPARE(button(&dlg, "pushButtonPLCInfo"), QString("PLC通讯返回"));
    }
};

QTEST_MAIN(TestPLCDownloadAssistant)
#include "tst_plcdownloadassistant.moc"
