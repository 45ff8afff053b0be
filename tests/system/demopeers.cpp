// The peers of the local demo, in one process: LAN panels on loopback
// addresses (their projects on port 12345, changing values on port 7600),
// the cloud server with the demo account, whose online panels serve their
// projects, alarms and history there and their changing values on port 7600
// of loopback addresses of their own, reached through the tunnel that
// "demoTunnel.cfg" in the program folder sets up. Behind the tunnel each
// online panel also has its PLC pass-through slot (port 7540, a Modbus RTU
// PLC on its serial port) and its VNC port 7530; the first one's VNC port is
// left to the VNC server the demo starts, the others' and the LAN panels'
// lead there. The first online panel's port 12345 is an HMI's transfer
// service for Kestrum (a VL-070RT holding the demo's project and recipe, its
// history and its alarms).
// A value a PC writes stays until it writes again. A QR code picture in the
// scratch folder shares another account's device. Prints what it serves,
// then runs until ended.
//
//   ostrel_demopeers <scratch folder> <Ostrel program folder>
//
// The first line it prints is the cloud server's address.

#include "platform/qrcode.h"
#include "tests/support/cloudaccount.h"
#include "tests/support/cloudserver.h"
#include "tests/support/modbusrtuslave.h"
#include "tests/support/panelpeer.h"
#include "tests/support/panelvariablepeer.h"
#include "tests/support/passthroughpeer.h"
#include "tests/system/world.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {

// Passes every connection on to one address and port, both ways.
class Relay : public QTcpServer
{
public:
    Relay(const QHostAddress &target, quint16 port, QObject *parent)
        : QTcpServer(parent), m_target(target), m_port(port)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = nextPendingConnection())
                join(in);
        });
    }

private:
    void join(QTcpSocket *in)
    {
        auto *out = new QTcpSocket(in);
        connect(in, &QTcpSocket::readyRead, out, [in, out] {
            if (out->state() == QAbstractSocket::ConnectedState)
                out->write(in->readAll());
        });
        connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
        connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
        connect(out, &QTcpSocket::errorOccurred, in, [in] { in->disconnectFromHost(); });
        connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        out->connectToHost(m_target, m_port);
    }

    QHostAddress m_target;
    quint16 m_port;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: ostrel_demopeers <scratch folder> <Ostrel program folder>\n";
        return 2;
    }
    World world(args.at(1));
    const QList<QPair<QString, QString>> panels{{QStringLiteral("127.0.0.91"), QStringLiteral("泵房")},
                                                {QStringLiteral("127.0.0.92"), QStringLiteral("车间一号")},
                                                {QStringLiteral("127.0.0.93"), QStringLiteral("仓库")}};
    QTextStream out(stdout);
    CloudServer cloud;
    if (!cloud.listen()) {
        QTextStream(stderr) << "the cloud server cannot listen\n";
        return 1;
    }
    QList<World::CloudDevice> devices;
    const QStringList names{QStringLiteral("一号泵站"), QStringLiteral("二号泵站"), QStringLiteral("配电室"),
                            QStringLiteral("冷库"), QStringLiteral("包装线"), QStringLiteral("锅炉房")};
    for (int i = 0; i < names.size(); ++i)
        devices.append({QStringLiteral("DEMO%1").arg(i + 1, 4, 10, QLatin1Char('0')), names.at(i), i % 3 == 2 ? 0 : 1,
                        i < 3 ? 1 : 2});
    CloudAccount *account = World::serveAccount(&cloud, QStringLiteral("13800000001"), QStringLiteral("demo1234"),
                                                QStringLiteral("演示用户"), devices,
                                                {{1, QStringLiteral("车间")}, {2, QStringLiteral("仓库")}});
    account->setShares(devices.first().sn, {{21, QStringLiteral("李工")}, {22, QStringLiteral("赵工")}});
    QList<CloudAccount::Device> withCameras = account->devices();
    withCameras.first().camera = QStringLiteral(
        "[{\"data\":\"rtmp://127.0.0.1/live/pump1\",\"name\":\"泵房入口\",\"velmora\":false}]");
    account->setDevices(withCameras);
    // Another account's panel, shared by a QR code picture the user can scan.
    CloudAccount::Device guest;
    guest.sn = QStringLiteral("DEMO0009");
    guest.name = QStringLiteral("来宾泵站");
    guest.status = 0;
    const QString guestCode = QStringLiteral("ostrel-share:DEMO0009:0");
    account->offer(guestCode, guest);
    const QString qrPicture = args.at(1) + QStringLiteral("/share-DEMO0009.png");
    if (!QRCode::makeQRcode(guestCode, QSize(300, 300)).save(qrPicture)) {
        QTextStream(stderr) << "cannot write " << qrPicture << "\n";
        return 1;
    }
    out << "cloud " << cloud.baseUrl() << "\n";
    out << "share code " << qrPicture << "\n";
    // What the demo does not serve shows in the peers' error output.
    QObject::connect(&cloud, &CloudServer::notFound, [](const CloudRequest &r) {
        QStringList fields;
        for (auto it = r.fields.cbegin(); it != r.fields.cend(); ++it)
            fields << it.key() + QLatin1Char('=') + it.value().left(40);
        QTextStream(stderr) << "unanswered: " << r.method << ' ' << r.path << ' ' << fields.join(QLatin1Char(' ')) << "\n";
    });
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int host = 101;
    for (int i = 0; i < devices.size(); ++i) {
        const World::CloudDevice &device = devices.at(i);
        if (device.status != 1)
            continue;
        const QString address = QStringLiteral("127.0.0.%1").arg(host++);
        const QList<World::CloudAlarm> alarms{
            {i * 10 + 1, QStringLiteral("%1 温度过高").arg(device.name), 3, QStringLiteral("86"), now - 3600},
            {i * 10 + 2, QStringLiteral("%1 压力过低").arg(device.name), 4, QStringLiteral("12"), now - 600}};
        if (!world.addCloudPanel(&cloud, device.sn, address, alarms, quint32(11 + i))) {
            QTextStream(stderr) << "cannot serve " << address << ":7600 (taken?)\n";
            return 1;
        }
        out << "cloud panel " << device.name << " (" << device.sn << ") at " << address << "\n";
    }
    if (!World::writeTunnelConfig(args.at(2), world.cloudPanels()) || !World::writeSnList(args.at(2), world.cloudPanels()))
        return 1;
    out << "up/download password " << World::UpDownloadPassword << "\n";
    out << "verification code " << CloudAccount::VerificationCode << "\n";

    // Behind the tunnel: each panel's PLC pass-through slot, its VNC port, and one HMI transfer service.
    const QString vncHost = world.cloudPanels().value(0).address;
    std::vector<std::unique_ptr<ModbusRtuSlave>> plcs;
    for (const World::CloudPanel &panel : world.cloudPanels()) {
        auto *slot = new PassThroughPeer(PassThroughPeer::TunnelSlot, &app);
        plcs.push_back(std::make_unique<ModbusRtuSlave>(1));
        ModbusRtuSlave *plc = plcs.back().get();
        slot->setPlcResponder([plc](const QByteArray &bytes) { return plc->feed(bytes); });
        if (!slot->listen(QHostAddress(panel.address), 7540)) {
            QTextStream(stderr) << "cannot serve " << panel.address << ":7540 (taken?)\n";
            return 1;
        }
        if (panel.address != vncHost && !(new Relay(QHostAddress(vncHost), 7530, &app))->listen(QHostAddress(panel.address), 7530)) {
            QTextStream(stderr) << "cannot serve " << panel.address << ":7530 (taken?)\n";
            return 1;
        }
    }
    out << "remote desktop " << vncHost << ":7530\n";
    // The HMI holds the demo's project and the recipe file the sample CSV
    // matches; it keeps what Kestrum downloads and hands it back on upload,
    // and hands back history and alarm databases of its own.
    QByteArray panelFiles[2];
    const char *const panelPaths[2] = {OSTREL_SOURCE_DIR "/resources/kestrum/demo/demo_project.bin",
                                       OSTREL_SOURCE_DIR "/resources/kestrum/demo/panel/recipe.bin"};
    for (int i = 0; i < 2; ++i) {
        QFile file(QString::fromUtf8(panelPaths[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read " << file.fileName() << "\n";
            return 1;
        }
        panelFiles[i] = file.readAll();
    }
    PanelPeer hmi;
    hmi.script() = PanelPeer::demoPanel(World::PanelUploadPassword, panelFiles[0], panelFiles[1]);
    if (!hmi.listen(QHostAddress(vncHost), 12345)) {
        QTextStream(stderr) << "cannot serve " << vncHost << ":12345 (taken?)\n";
        return 1;
    }
    out << "Kestrum panel " << vncHost << " upload password " << World::PanelUploadPassword << "\n";
    quint32 seed = 1;
    for (const auto &panel : panels) {
        if (!world.addLanPanel(panel.first, panel.second, seed++)) {
            QTextStream(stderr) << "cannot serve " << panel.first << " (ports 12345 and 7600 taken?)\n";
            return 1;
        }
        if (!(new Relay(QHostAddress(vncHost), 7530, &app))->listen(QHostAddress(panel.first), 7530)) {
            QTextStream(stderr) << "cannot serve " << panel.first << ":7530 (taken?)\n";
            return 1;
        }
        out << "LAN panel " << panel.second << " at " << panel.first << "\n";
    }
    if (!World::writeLocalNet(args.at(2), panels))
        return 1;
    // A value written from a screen stays, so the screen shows the write.
    for (const World::LanPanel &panel : world.lanPanels())
        panel.values->setKeepWrites(true);
    for (const World::CloudPanel &panel : world.cloudPanels())
        panel.values->setKeepWrites(true);
    out.flush();
    // Values change every two seconds, but for those a PC wrote; a new
    // connection gets the page it asks for.
    int step = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++step;
        for (const World::LanPanel &panel : world.lanPanels()) {
            world.setValues(panel.address, world.shownPage(panel.address), step);
            world.push(panel.address);
        }
        for (const World::CloudPanel &panel : world.cloudPanels()) {
            world.setValues(panel.address, world.shownPage(panel.address), step);
            world.push(panel.address);
        }
    });
    timer.start(2000);
    return app.exec();
}
