#pragma once

// The local world the whole programs meet: LAN panels (the project fetch on
// port 12345 and the variable service on port 7600 of a loopback address
// each), cloud panels (project, alarms and history on the cloud server, the
// variable service on port 7600 of a loopback address reached through the
// tunnel), the program-folder files that point at them, and the cloud server
// with one account. Shared by the system tests and the demo.
//
//   World world(scratchFolder);
//   world.addLanPanel("127.0.0.91", "泵房");
//   World::writeLocalNet(programFolder, world.lanPanels());

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>

class CloudAccount;
class CloudServer;
struct CloudReply;
struct CloudRequest;
class HistoryPager;
class LanFetchPeer;
class PanelVariablePeer;

class World : public QObject
{
    Q_OBJECT
public:
    struct LanPanel
    {
        QString address;
        QString name;
        LanFetchPeer *fetch = nullptr;
        PanelVariablePeer *values = nullptr;
    };

    // The connect password of every project of the world.
    static constexpr const char *ProjectPassword = "secret";
    // The up/download password of every project (the PLC download assistant asks for it).
    static constexpr const char *UpDownloadPassword = "updown";
    // The upload password of the HMI transfer service (Kestrum's upload page asks for it).
    static constexpr const char *PanelUploadPassword = "1234";

    explicit World(const QString &scratch, QObject *parent = nullptr);
    ~World() override;

    // The variables the screens' number and text inputs write and show, after
    // the builder's 20: a 16-bit number the input takes from 0 to
    // NumberInputMax, and a text of TextInputLength characters.
    static constexpr int NumberInputVariable = 21;
    static constexpr int TextInputVariable = 22;
    static constexpr int NumberInputMax = 9999;
    static constexpr int TextInputLength = 16;

    // A zipped project: "remote.dat" from the project database builder
    // (screens of every control kind, 20 variables and the inputs' two) and a picture.
    QByteArray projectArchive(quint32 seed, int screens = 3);
    // Where the screen's control of this index (0-based, in the screen's
    // order) lies, in screen coordinates.
    static QPoint controlCentre(int index);

    // Listens on address:12345 (the project) and address:7600 (the values);
    // false when either port is taken.
    bool addLanPanel(const QString &address, const QString &name, quint32 seed = 1);
    QList<LanPanel> lanPanels() const { return m_lan; }
    LanPanel lanPanel(const QString &address) const;

    // The variables of the project with ids and data types, all on this screen page.
    void setValues(const QString &address, int page, int step = 0);
    // The page of the panel's last "SetPage" request (0 before any).
    int shownPage(const QString &address) const;
    // Sends the panel's values to every connected PC.
    void push(const QString &address);

    struct CloudDevice
    {
        QString sn;
        QString name;
        int status = 1; // 1 online, 0 offline
        int groupId = 0;
    };
    // The cloud account on the server (CloudAccount): its sign-in (user name
    // and password checked), its devices page by page and its groups, and
    // what a session changes of them.
    // The reply to one "inter/listDevice" request of these devices: the page
    // asked for, or the device of the "sn" asked for.
    static CloudReply devicePage(const QList<CloudDevice> &devices, const CloudRequest &request);
    static CloudAccount *serveAccount(CloudServer *server, const QString &user, const QString &password,
                                      const QString &nickname, const QList<CloudDevice> &devices,
                                      const QList<QPair<int, QString>> &groups);

    // "LocalNet.ini" in GB2312, as the LAN window reads it.
    static bool writeLocalNet(const QString &programFolder, const QList<QPair<QString, QString>> &panels);
    static bool writeIni(const QString &path, const QMap<QString, QString> &values);

    struct CloudPanel
    {
        QString sn;
        QString address; // where the tunnel reaches the panel (its values on port 7600)
        PanelVariablePeer *values = nullptr;
    };
    struct CloudAlarm
    {
        int id = 0;
        QString msg;
        int varId = 0;
        QString value;
        qint64 time = 0; // seconds since the epoch
    };
    // A cloud panel of the account on the server (one server a world; its
    // paths answer nothing once the world is gone): its project ("inter/configRequest"
    // names the archive's address on the same server), its alarms (on the
    // server's CloudAccount) and its history ("inter/listVarValue", the history items' variables every
    // minute for a day before now); its values on address:7600, where the
    // tunnel reaches it. False when the port is taken.
    bool addCloudPanel(CloudServer *server, const QString &sn, const QString &address,
                       const QList<CloudAlarm> &alarms, quint32 seed = 1);
    QList<CloudPanel> cloudPanels() const { return m_cloud; }
    CloudPanel cloudPanel(const QString &sn) const;
    // The server's history of every cloud panel (one pager answers them all).
    HistoryPager *history() const { return m_history.get(); }
    // Samples every HistoryStep seconds, HistoryCount of them ending before
    // the panel was added; "<id>.<k>" is variable id's k-th value.
    static constexpr int HistoryStep = 60;
    static constexpr int HistoryCount = 1440;
    int historyStart() const { return m_historyStart; }

    // "demoTunnel.cfg" in the program folder: the tunnel reaches each serial
    // number's panel at its address.
    static bool writeTunnelConfig(const QString &programFolder, const QList<CloudPanel> &panels);
    // "snlist.dat" in the program folder: the serial numbers Pelcast offers.
    static bool writeSnList(const QString &programFolder, const QList<CloudPanel> &panels);

private:
    PanelVariablePeer *peerAt(const QString &address) const;
    static bool tidyScreens(const QString &db);
    static bool tidyInputs(const QString &db);

    QString m_scratch;
    QList<LanPanel> m_lan;
    QMap<QString, QList<QPair<int, int>>> m_variables; // address -> (id, data type)
    QList<CloudPanel> m_cloud;
    QMap<QString, QByteArray> m_archives;      // sn -> project archive
    std::unique_ptr<HistoryPager> m_history;
    QPointer<CloudServer> m_server; // whose handlers answer from this world
    int m_historyStart = 0;
};
