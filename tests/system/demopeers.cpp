// The peers of the local demo, in one process: LAN panels on loopback
// addresses (their projects on port 12345, changing values on port 7600),
// the cloud server with the demo account, whose online panels serve their
// projects, alarms and history there and their changing values on port 7600
// of loopback addresses of their own, reached through the tunnel that
// "demoTunnel.cfg" in the program folder sets up. Prints what it serves,
// then runs until ended.
//
//   ostrel_demopeers <scratch folder> <Ostrel program folder>
//
// The first line it prints is the cloud server's address.

#include "tests/support/cloudserver.h"
#include "tests/system/world.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>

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
    World::serveAccount(&cloud, QStringLiteral("13800000001"), QStringLiteral("demo1234"), QStringLiteral("演示用户"),
                        devices, {{1, QStringLiteral("车间")}, {2, QStringLiteral("仓库")}});
    out << "cloud " << cloud.baseUrl() << "\n";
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
    if (!World::writeTunnelConfig(args.at(2), world.cloudPanels()))
        return 1;
    quint32 seed = 1;
    for (const auto &panel : panels) {
        if (!world.addLanPanel(panel.first, panel.second, seed++)) {
            QTextStream(stderr) << "cannot serve " << panel.first << " (ports 12345 and 7600 taken?)\n";
            return 1;
        }
        out << "LAN panel " << panel.second << " at " << panel.first << "\n";
    }
    if (!World::writeLocalNet(args.at(2), panels))
        return 1;
    out.flush();
    // Values change every two seconds; a new connection gets the page it asks for.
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
