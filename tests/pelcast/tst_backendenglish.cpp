#include "backendrig.h"

#include "apps/pelcast/backendform.h"
#include "plcchannel/pcapoperator.h"
#include "tests/support/fixture.h"

#include <QLineEdit>
#include <QPushButton>

// The backend window in English, as the program starts it when its last
// argument begins with "en": the form, the create button through the channel
// states, and the tip codes.
namespace {
const TestSupport::Fixture fixture;
}

using Pelcast::PLCDownloadAssistant;
using State = Pelcast::PLCDownloadPassThrough::State;

class TestBackendEnglish : public QObject
{
    Q_OBJECT
    PLCDownloadAssistant *window = nullptr;

    QString shown(const QString &object, const char *property)
    {
        QObject *target = object == window->objectName() ? window : window->findChild<QObject *>(object);
        return target ? target->property(property).toString() : QStringLiteral("<no %1>").arg(object);
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_backendenglish");
        PCapOperator::setVariant(PCapOperator::Backend);
        TunnelKit::setConfigDirectory(fixture.programFolder());
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), "PCAST1=127.0.0.41\n"));
        window = new PLCDownloadAssistant;
        window->changeLanguage(false);
    }
    void cleanupTestCase()
    {
        delete window;
    }

    void form_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("english");
        QTest::newRow("title") << "PLCDownloadAssistant" << QByteArray("windowTitle") << "OS-HMI Tunnel";
        QTest::newRow("heading: no English entry") << "titleLabel" << QByteArray("text") << "远程PLC透传工具";
        QTest::newRow("China server") << "btnChinaServer" << QByteArray("text") << "Chinese server";
        QTest::newRow("China server tip") << "btnChinaServer" << QByteArray("toolTip") << "Switch to Chinese server";
        QTest::newRow("Singapore server") << "btnSingaporeServer" << QByteArray("text") << " Singapore server";
        QTest::newRow("Singapore server tip") << "btnSingaporeServer" << QByteArray("toolTip")
                                              << "Switch to Singapore server";
        QTest::newRow("minimise") << "minimizeButton" << QByteArray("toolTip") << "Min";
        QTest::newRow("maximise") << "maximizeButton" << QByteArray("toolTip") << "Max";
        QTest::newRow("close") << "closeButton" << QByteArray("toolTip") << "Close";
        QTest::newRow("version") << "versionLabel" << QByteArray("text") << "2.2.4";
        QTest::newRow("serial") << "snLabel" << QByteArray("text") << "📟 Device SN";
        QTest::newRow("serial field") << "lineEditDeviceSn" << QByteArray("placeholderText")
                                      << "Please Input Device SN ...";
        QTest::newRow("query") << "btnQueryStatus" << QByteArray("text") << "Query";
        QTest::newRow("connection") << "connectionLabel" << QByteArray("text") << "PLC Port：";
        QTest::newRow("PLC parameters") << "plcTitleLabel" << QByteArray("text") << "⚙️ PLC Communication Params";
        QTest::newRow("PLC address") << "plcIpLabel" << QByteArray("text") << "IP Address";
        QTest::newRow("PLC port") << "plcPortLabel" << QByteArray("text") << "Port";
        QTest::newRow("QN") << "btnQNSeries" << QByteArray("text") << "QN Series";
        QTest::newRow("PX") << "btnPXSeries" << QByteArray("text") << "PX Series";
        QTest::newRow("hint") << "plcHintLabel" << QByteArray("text") << " PX Serial Port: 9016 | QN Serial Port:11740";
        QTest::newRow("create") << "pushButtonCreateChannel" << QByteArray("text") << "Create Tunnel";
        QTest::newRow("close channel") << "pushButtonDisConnectChannel" << QByteArray("text") << "⏹️ Close Tunnel";
        QTest::newRow("tip") << "labelTip" << QByteArray("text")
                             << "Please ensure the device is properly connected, then enter the correct PLC parameters "
                                "and click \"Create Connection Channel\" to start data transmission.\n\n";
    }
    void form()
    {
        QFETCH(QString, object);
        QFETCH(QByteArray, property);
        QFETCH(QString, english);
        QCOMPARE(shown(object, property.constData()), english);
    }

    void states_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("english");
        QTest::newRow("connecting network") << int(State::ConnectingNetwork) << "Connecting network";
        QTest::newRow("connecting device") << int(State::ConnectingDevice) << "Connecting Device";
        QTest::newRow("created") << int(State::ChannelCreated) << "Connected";
        QTest::newRow("disconnecting") << int(State::Disconnecting) << "Disconnecting ";
        QTest::newRow("idle") << int(State::Idle) << "Start Tunnel";
        QTest::newRow("HMI ready") << int(State::HmiReady) << "Success";
    }
    void states()
    {
        QFETCH(int, state);
        QFETCH(QString, english);
        window->onStateChanged(State(state));
        QCOMPARE(window->form()->pushButtonCreateChannel->text(), english);
    }

    void tipCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::newRow("0") << "0" << "Failed to build Tunnel";
        QTest::newRow("1") << "1" << "Faild to start tunnel unit";
        QTest::newRow("2") << "2" << "Connect Timeout";
        QTest::newRow("3") << "3" << "Please operate on PLC software";
    }
    void tipCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, english);
        window->setTipText(code);
        QCOMPARE(window->form()->labelTip->text(), english);
    }
};

QTEST_MAIN(TestBackendEnglish)
#include "tst_backendenglish.moc"
