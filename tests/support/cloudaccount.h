#pragma once

// One cloud account served on a CloudServer, with the state a session
// changes: sign-in and the accounts made or reset with a verification code,
// the devices and groups (added, renamed, regrouped, replaced, deleted),
// each device's alarms (confirming one lowers its count), cameras, shares,
// QR codes, written variables, the files the panels hold (file tasks send
// and fetch them, a step each status poll) and the cloud's own files.
//
//   CloudServer server;
//   CloudAccount *account = CloudAccount::of(&server);
//   account->setUser("13800000001", "pw", "王工");
//   account->setDevices({{"SN1", "一号泵站"}});
//   account->setAlarms("SN1", {{1, "温度过高", 3, "86", now}});
//
// The account answers only the paths that have no reply of their own when it
// is made, so a test's own replies set before win; replies set after replace
// the account's until answerAll(). Serial-number lists in requests are split at ",".

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class CloudServer;
struct CloudReply;
struct CloudRequest;

class CloudAccount : public QObject
{
    Q_OBJECT
public:
    struct Device
    {
        QString sn;
        QString name;
        int status = 1; // 1 online, 0 offline
        int groupId = 0;
        bool isTop = false;
        QString camera = QStringLiteral("[]"); // the camera list text
        double latitude = 0;
        double longitude = 0;
    };
    struct Alarm
    {
        int id = 0;
        QString msg;
        int varId = 0;
        QString value;
        qint64 time = 0; // seconds since the epoch
        bool confirmed = false;
    };
    struct Written
    {
        QString sn;
        int varId = 0;
        int dataType = 0;
        QString value;
    };

    // The code every "inter/userCode" request is answered with.
    static constexpr const char *VerificationCode = "246810";

    // The account served on the server, made on the first call.
    static CloudAccount *of(CloudServer *server);
    // Answers every path of the account again, over replies set since.
    void answerAll();

    // The signed-in user (its token is "demo-token"); accounts registered later sign in too.
    void setUser(const QString &user, const QString &password, const QString &nickname);
    void setDevices(const QList<Device> &devices);
    void setGroups(const QList<QPair<int, QString>> &groups);
    void setAlarms(const QString &sn, const QList<Alarm> &alarms);
    // Users a device is shared with ("inter/shareList"), as {id, nickname}.
    void setShares(const QString &sn, const QList<QPair<int, QString>> &users);
    // A QR code another account shares a device by: scanning it adds the device.
    void offer(const QString &qr, const Device &device);
    // The file of a kind ("Configuration", "Recipe", ...) the panel holds: a
    // file task fetching it hands it back; a file sent to the panel replaces it.
    void setPanelFile(const QString &sn, const QString &type, const QByteArray &bytes);
    QByteArray panelFile(const QString &sn, const QString &type) const { return m_panelFiles.value(sn).value(type); }
    // Each status poll of a file task advances it by this many percent (100: done at once).
    void setTaskStep(int percent) { m_taskStep = percent; }

    QList<Device> devices() const { return m_devices; }
    QList<QPair<int, QString>> groups() const { return m_groups; }
    QList<Alarm> alarms(const QString &sn) const { return m_alarms.value(sn); }
    // Unconfirmed alarms of the device.
    int alarmCount(const QString &sn) const;
    // Name to password of every account that can sign in.
    QMap<QString, QString> passwords() const { return m_passwords; }
    QList<Written> written() const { return m_written; }
    // Verification codes asked for, as (user name, "regist" or "setpwd").
    QList<QPair<QString, QString>> codeRequests() const { return m_codes; }

private:
    explicit CloudAccount(CloudServer *server);
    void serve(bool over);
    void serve(const QString &path, CloudReply (CloudAccount::*answer)(const CloudRequest &), bool over);
    int deviceIndex(const QString &sn) const;
    QJsonObject deviceRecord(const Device &device) const;

    CloudReply login(const CloudRequest &r);
    CloudReply userCode(const CloudRequest &r);
    CloudReply userRegist(const CloudRequest &r);
    CloudReply userSetpwd(const CloudRequest &r);
    CloudReply setPassword(const CloudRequest &r, const QString &kind, bool known);
    CloudReply listDevice(const CloudRequest &r);
    CloudReply getDeviceInfo(const CloudRequest &r);
    CloudReply getLocation(const CloudRequest &r);
    CloudReply listLocation(const CloudRequest &r);
    CloudReply updateDevice(const CloudRequest &r);
    CloudReply groupDevice(const CloudRequest &r);
    CloudReply deviceBind(const CloudRequest &r);
    CloudReply deviceUnbind(const CloudRequest &r);
    CloudReply deviceRelace(const CloudRequest &r);
    CloudReply getCamera(const CloudRequest &r);
    CloudReply shareList(const CloudRequest &r);
    CloudReply getQr(const CloudRequest &r);
    CloudReply scanQr(const CloudRequest &r);
    CloudReply listGroup(const CloudRequest &r);
    CloudReply addGroup(const CloudRequest &r);
    CloudReply updateGroup(const CloudRequest &r);
    CloudReply deleteGroup(const CloudRequest &r);
    CloudReply listAlarm(const CloudRequest &r);
    CloudReply alarmSummary(const CloudRequest &r);
    CloudReply alarmHandle(const CloudRequest &r);
    CloudReply alarmReport(const CloudRequest &r);
    CloudReply varSet(const CloudRequest &r);
    CloudReply varUpload(const CloudRequest &r);
    CloudReply sendFile(const CloudRequest &r);
    CloudReply downloadFile(const CloudRequest &r);
    CloudReply taskStatus(const CloudRequest &r);
    CloudReply listFile(const CloudRequest &r);
    CloudReply shareFile(const CloudRequest &r);

    struct Task
    {
        QString deviceName;
        QString url;  // for a fetch: where the file lies once done
        int status = 0;
        bool fails = false;
    };
    struct CloudFile
    {
        QString id;
        QString type;
        QString name; // the encoded name the client gave
        QByteArray bytes;
        qint64 created = 0;
    };

    CloudServer *m_server;
    QString m_user;
    QString m_nickname;
    QMap<QString, QString> m_passwords;
    QList<Device> m_devices;
    QList<QPair<int, QString>> m_groups;
    QMap<QString, QList<Alarm>> m_alarms;
    QMap<QString, QList<QPair<int, QString>>> m_shares;
    QList<Written> m_written;
    QList<QPair<QString, QString>> m_codes;
    QStringList m_handedOut; // QR codes of this account's own devices
    QMap<QString, Device> m_offers;
    QMap<QString, QMap<QString, QByteArray>> m_panelFiles; // sn -> type -> bytes
    QMap<int, Task> m_tasks;
    QList<CloudFile> m_files;
    int m_taskStep = 50;
    int m_qrCount = 0;
};
