/*
 * Plays the account side of the cloud in memory: a table binds each path to an answer method,
 * which reads the form fields and reports or changes the stored users, devices, groups, alarms,
 * files and tasks. The setters seed this state and requests alter it, so order matters: a code
 * must be requested before a registration or reset, and a file task must exist before its status
 * is polled. Refusals are fail2 replies with a text. The object belongs to its CloudServer and
 * installs its handlers on construction.
 */
#include "tests/support/cloudaccount.h"

#include "tests/support/cloudserver.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Empty parts are dropped, so "A,,B," gives A and B, and a missing field gives an empty list,
// which getQr and sendFile refuse.
QStringList splitList(const QString &text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// A missing field reads as an empty text, and as 0 after toInt. Methods that must tell missing
// from empty ask r.fields.contains instead.
QString field(const CloudRequest &r, const char *key)
{
    return r.fields.value(QLatin1String(key));
}

} // namespace

// Returns the account already attached to this server or creates one, so repeated calls share the
// same state. The server owns it as its QObject parent; callers must not delete it.
CloudAccount *CloudAccount::of(CloudServer *server)
{
    if (auto *account = server->findChild<CloudAccount *>(QString(), Qt::FindDirectChildrenOnly))
        return account;
    return new CloudAccount(server);
}

CloudAccount::CloudAccount(CloudServer *server)
    : QObject(server)
    , m_server(server)
{
    // Passing false leaves alone the paths for which the server already has a handler, so replies
    // a test set up beforehand stay in force.
    serve(false);
}

// Binds every path again, including those for which a test had installed a reply of its own.
void CloudAccount::answerAll()
{
    serve(true);
}

// A new path needs a line here and a method taking a CloudRequest and returning a CloudReply.
void CloudAccount::serve(bool over)
{
    serve(QStringLiteral("inter/userLogin"), &CloudAccount::login, over);
    serve(QStringLiteral("inter/userCode"), &CloudAccount::userCode, over);
    serve(QStringLiteral("inter/userRegist"), &CloudAccount::userRegist, over);
    serve(QStringLiteral("inter/userSetpwd"), &CloudAccount::userSetpwd, over);
    serve(QStringLiteral("inter/listDevice"), &CloudAccount::listDevice, over);
    serve(QStringLiteral("inter/getDeviceInfo"), &CloudAccount::getDeviceInfo, over);
    serve(QStringLiteral("inter/getLocation"), &CloudAccount::getLocation, over);
    serve(QStringLiteral("inter/listLocation"), &CloudAccount::listLocation, over);
    serve(QStringLiteral("inter/updateDevice"), &CloudAccount::updateDevice, over);
    serve(QStringLiteral("inter/groupDevice"), &CloudAccount::groupDevice, over);
    serve(QStringLiteral("inter/deviceBind"), &CloudAccount::deviceBind, over);
    serve(QStringLiteral("inter/deviceUnbind"), &CloudAccount::deviceUnbind, over);
    serve(QStringLiteral("inter/deviceRelace"), &CloudAccount::deviceRelace, over);
    serve(QStringLiteral("inter/getCamera"), &CloudAccount::getCamera, over);
    serve(QStringLiteral("inter/shareList"), &CloudAccount::shareList, over);
    serve(QStringLiteral("inter/getQr"), &CloudAccount::getQr, over);
    serve(QStringLiteral("inter/scanQr"), &CloudAccount::scanQr, over);
    serve(QStringLiteral("inter/listGroup"), &CloudAccount::listGroup, over);
    serve(QStringLiteral("inter/addGroup"), &CloudAccount::addGroup, over);
    serve(QStringLiteral("inter/updateGroup"), &CloudAccount::updateGroup, over);
    serve(QStringLiteral("inter/deleteGroup"), &CloudAccount::deleteGroup, over);
    serve(QStringLiteral("inter/listAlarm"), &CloudAccount::listAlarm, over);
    serve(QStringLiteral("inter/alarmSummary"), &CloudAccount::alarmSummary, over);
    serve(QStringLiteral("inter/alarmHandle"), &CloudAccount::alarmHandle, over);
    serve(QStringLiteral("inter/alarmReport"), &CloudAccount::alarmReport, over);
    serve(QStringLiteral("inter/varSet"), &CloudAccount::varSet, over);
    serve(QStringLiteral("inter/varUpload"), &CloudAccount::varUpload, over);
    serve(QStringLiteral("inter/sendFile"), &CloudAccount::sendFile, over);
    serve(QStringLiteral("inter/downloadFile"), &CloudAccount::downloadFile, over);
    serve(QStringLiteral("inter/taskStatus"), &CloudAccount::taskStatus, over);
    serve(QStringLiteral("inter/listFile"), &CloudAccount::listFile, over);
    serve(QStringLiteral("inter/shareFile"), &CloudAccount::shareFile, over);
}

void CloudAccount::serve(const QString &path, CloudReply (CloudAccount::*answer)(const CloudRequest &), bool over)
{
    if (!over && m_server->handles(path))
        return;
    // The account is the server's child: it lives as long as these handlers.
    m_server->setHandler(path, [this, answer](const CloudRequest &r) { return (this->*answer)(r); });
}

// The last user set becomes the main one, with its own nickname. Users set earlier stay in
// m_passwords and can still log in, but are answered like any other account.
void CloudAccount::setUser(const QString &user, const QString &password, const QString &nickname)
{
    m_user = user;
    m_nickname = nickname;
    m_passwords.insert(user, password);
}

// Replaces the whole list, whose order is also the paging order of listDevice. Alarms and shares
// are kept by serial number and are not touched.
void CloudAccount::setDevices(const QList<Device> &devices)
{
    m_devices = devices;
}

void CloudAccount::setGroups(const QList<QPair<int, QString>> &groups)
{
    m_groups = groups;
}

void CloudAccount::setAlarms(const QString &sn, const QList<Alarm> &alarms)
{
    m_alarms.insert(sn, alarms);
}

// Each pair is a user id and a nickname; deviceUnbind removes by the id and shareList reports
// both.
void CloudAccount::setShares(const QString &sn, const QList<QPair<int, QString>> &users)
{
    m_shares.insert(sn, users);
}

// Registers a code that scanQr will exchange for this device; the same code offered again replaces
// the earlier device.
void CloudAccount::offer(const QString &qr, const Device &device)
{
    m_offers.insert(qr, device);
}

// Holds one file per type for each panel, so a second file of the same type replaces the first.
void CloudAccount::setPanelFile(const QString &sn, const QString &type, const QByteArray &bytes)
{
    m_panelFiles[sn].insert(type, bytes);
}

// Counts only alarms not yet confirmed, so alarmHandle lowers the number. An unknown serial number
// gives 0.
int CloudAccount::alarmCount(const QString &sn) const
{
    int count = 0;
    for (const Alarm &alarm : m_alarms.value(sn))
        count += alarm.confirmed ? 0 : 1;
    return count;
}

// Returns -1 for an unknown serial number, which callers must test before indexing. The index is
// valid only until m_devices is changed.
int CloudAccount::deviceIndex(const QString &sn) const
{
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).sn == sn)
            return i;
    }
    return -1;
}

// The record shared by listDevice and listLocation. Binding state, network state and firmware
// version are the same for all devices; only isTop affects "sort".
QJsonObject CloudAccount::deviceRecord(const Device &d) const
{
    return QJsonObject{{"sn", d.sn},           {"name", d.name},     {"status", d.status},
                       {"groupId", d.groupId}, {"bindStatus", 1},    {"sort", d.isTop ? 1 : 0},
                       {"netStatus", 4},       {"firmwareVersion", QStringLiteral("V2.1.0")}};
}

CloudReply CloudAccount::login(const CloudRequest &r)
{
    const QString user = field(r, "username");
    // An unknown account and a wrong password get the same text.
    if (!m_passwords.contains(user) || m_passwords.value(user) != field(r, "password"))
        return CloudReply::fail2(QStringLiteral("用户名或密码错误"));
    // Accounts other than the main one, such as those made by userRegist, have no stored nickname,
    // so the account name takes its place. They also share the id 8, and only the token tells them
    // apart.
    const QString nickname = user == m_user ? m_nickname : user;
    const QString token = user == m_user ? QStringLiteral("demo-token") : QStringLiteral("token-") + user;
    return CloudReply::ok2(QJsonObject{{"id", user == m_user ? 7 : 8}, {"nickname", nickname}, {"cellphone", user},
                                       {"email", ""}, {"token", token}});
}

// Checks that the account fits the kind: new for "regist", known for "setpwd". Any other kind
// passes those two tests and is refused by the last one.
CloudReply CloudAccount::userCode(const CloudRequest &r)
{
    const QString user = field(r, "username");
    const QString type = field(r, "type");
    if (user.isEmpty())
        return CloudReply::fail2(QStringLiteral("请输入手机号或邮箱"));
    if (type == QLatin1String("regist") && m_passwords.contains(user))
        return CloudReply::fail2(QStringLiteral("该账号已注册"));
    if (type == QLatin1String("setpwd") && !m_passwords.contains(user))
        return CloudReply::fail2(QStringLiteral("该账号未注册"));
    if (type != QLatin1String("regist") && type != QLatin1String("setpwd"))
        return CloudReply::fail2(QStringLiteral("参数错误"));
    // Nothing is sent. The account and kind are noted, and setPassword later accepts the fixed
    // VerificationCode for exactly this pair.
    m_codes.append({user, type});
    return CloudReply::ok2();
}

CloudReply CloudAccount::userRegist(const CloudRequest &r)
{
    return setPassword(r, QStringLiteral("regist"), false);
}

CloudReply CloudAccount::userSetpwd(const CloudRequest &r)
{
    return setPassword(r, QStringLiteral("setpwd"), true);
}

// Registration and reset: the code sent for that kind, an account that is
// new (registration) or known (reset), and a password.
CloudReply CloudAccount::setPassword(const CloudRequest &r, const QString &kind, bool known)
{
    const QString user = field(r, "username");
    // The kind is part of the pair, so a code requested for registration does not serve for a
    // reset.
    if (!m_codes.contains({user, kind}) || field(r, "code") != QLatin1String(VerificationCode))
        return CloudReply::fail2(QStringLiteral("验证码错误"));
    // With known false, an account that exists is refused as already registered; with known true,
    // one that does not exist is refused as not registered.
    if (m_passwords.contains(user) != known)
        return CloudReply::fail2(known ? QStringLiteral("该账号未注册") : QStringLiteral("该账号已注册"));
    if (field(r, "password").isEmpty())
        return CloudReply::fail2(QStringLiteral("请输入密码"));
    // Adds the account on registration and replaces its password on a reset, so the next login
    // needs the new one.
    m_passwords.insert(user, field(r, "password"));
    return CloudReply::ok2();
}

CloudReply CloudAccount::listDevice(const CloudRequest &r)
{
    QJsonArray list;
    // Asking for one serial number bypasses paging, and an unknown one gives an empty list rather
    // than a failure.
    if (r.fields.contains(QStringLiteral("sn"))) {
        const int at = deviceIndex(field(r, "sn"));
        if (at >= 0)
            list.append(deviceRecord(m_devices.at(at)));
        return CloudReply::ok2(QJsonObject{{"list", list}});
    }
    const int page = field(r, "page").toInt();
    // A missing size means 100, while 0, a negative number or text that is not a number becomes 1,
    // so a page always has room for a device.
    const int pageSize = qMax(1, r.fields.value(QStringLiteral("pageSize"), QStringLiteral("100")).toInt());
    // Pages count from 0: with three devices and a size of 2, page 1 starts at index 2 and returns
    // one device. A negative page or one past the end returns none.
    for (int i = page * pageSize; i >= 0 && i < m_devices.size() && i < (page + 1) * pageSize; ++i)
        list.append(deviceRecord(m_devices.at(i)));
    return CloudReply::ok2(QJsonObject{{"list", list}});
}

CloudReply CloudAccount::getDeviceInfo(const CloudRequest &r)
{
    const int at = deviceIndex(field(r, "sn"));
    if (at < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    const Device &d = m_devices.at(at);
    // Stays empty when the device's groupId matches no group.
    QString groupName;
    for (const auto &group : m_groups) {
        if (group.first == d.groupId)
            groupName = group.second;
    }
    // Fixed times, so a details window reads the same on every run.
    const qint64 activeTime = 1700000000;
    // With status 1 the device went offline 1800 seconds after activation and came back at 3600,
    // so online is the later event. Otherwise it went offline after 86400 seconds and onlineTime
    // is 0. The iccid ends in the position padded to four digits, 0001 for the first device.
    return CloudReply::ok2(QJsonObject{{"info", QJsonObject{{"activeTime", activeTime},
                                                            {"endTime", 20281231}, // yyyymmdd
                                                            {"alarmCount", alarmCount(d.sn)},
                                                            {"netStatus", d.status == 1 ? 4 : 0},
                                                            {"offlineTime", activeTime + (d.status == 1 ? 1800 : 86400)},
                                                            {"onlineTime", d.status == 1 ? activeTime + 3600 : 0},
                                                            {"shareCount", m_shares.value(d.sn).size()},
                                                            {"address", QStringLiteral("演示园区 %1 号").arg(at + 1)},
                                                            {"groupName", groupName},
                                                            {"iccid", QStringLiteral("8986001900000000%1").arg(at + 1, 4, 10, QLatin1Char('0'))}}}});
}

CloudReply CloudAccount::getLocation(const CloudRequest &r)
{
    const int at = deviceIndex(field(r, "sn"));
    if (at < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    return CloudReply::ok2(
        QJsonObject{{"info", QJsonObject{{"latitude", m_devices.at(at).latitude}, {"longitude", m_devices.at(at).longitude}}}});
}

// Returns every device without paging, as the usual record with the coordinates added.
CloudReply CloudAccount::listLocation(const CloudRequest &)
{
    QJsonArray list;
    for (const Device &d : m_devices) {
        QJsonObject record = deviceRecord(d);
        record.insert(QStringLiteral("latitude"), d.latitude);
        record.insert(QStringLiteral("longitude"), d.longitude);
        list.append(record);
    }
    return CloudReply::ok2(QJsonObject{{"list", list}});
}

CloudReply CloudAccount::updateDevice(const CloudRequest &r)
{
    const int at = deviceIndex(field(r, "sn"));
    if (at < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    // A reference, so the assignments below change the stored device and not a copy.
    Device &d = m_devices[at];
    // Only fields present in the request are changed, so a rename leaves group, top mark and
    // camera as they were. A field that is present but empty is still stored.
    if (r.fields.contains(QStringLiteral("name")))
        d.name = field(r, "name");
    if (r.fields.contains(QStringLiteral("groupId")))
        d.groupId = field(r, "groupId").toInt();
    // "true" and "1" set the mark; any other text clears it.
    if (r.fields.contains(QStringLiteral("isTop")))
        d.isTop = field(r, "isTop") == QLatin1String("true") || field(r, "isTop") == QLatin1String("1");
    if (r.fields.contains(QStringLiteral("camera")))
        d.camera = field(r, "camera");
    return CloudReply::ok2();
}

// Unknown serial numbers are skipped and the request still succeeds. A missing groupId becomes 0,
// the same value that deleteGroup gives to devices without a group.
CloudReply CloudAccount::groupDevice(const CloudRequest &r)
{
    const int groupId = field(r, "groupId").toInt();
    for (const QString &sn : splitList(field(r, "snList"))) {
        const int at = deviceIndex(sn);
        if (at >= 0)
            m_devices[at].groupId = groupId;
    }
    return CloudReply::ok2();
}

CloudReply CloudAccount::deviceBind(const CloudRequest &r)
{
    const QString sn = field(r, "sn");
    // The key only has to be present; its value is not compared with anything.
    if (sn.isEmpty() || field(r, "key").isEmpty())
        return CloudReply::fail2(QStringLiteral("序列号或识别码错误"));
    if (deviceIndex(sn) >= 0)
        return CloudReply::fail2(QStringLiteral("设备已绑定"));
    Device d;
    d.sn = sn;
    // The serial number serves as the name only when the request has no name field at all.
    d.name = r.fields.value(QStringLiteral("name"), sn);
    d.status = 0; // a new panel has not reported yet
    m_devices.append(d);
    return CloudReply::ok2();
}

CloudReply CloudAccount::deviceUnbind(const CloudRequest &r)
{
    const QString sn = field(r, "sn");
    const int at = deviceIndex(sn);
    if (at < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    // With a user field this ends that user's share and keeps the device; without one it removes
    // the device along with its alarms and shares.
    if (r.fields.contains(QStringLiteral("user"))) {
        const int user = field(r, "user").toInt();
        QList<QPair<int, QString>> &shares = m_shares[sn];
        // Runs backwards because removeAt shifts the later entries down, which would make a
        // forward loop skip one.
        for (int i = shares.size() - 1; i >= 0; --i) {
            if (shares.at(i).first == user)
                shares.removeAt(i);
        }
        return CloudReply::ok2();
    }
    m_devices.removeAt(at);
    m_alarms.remove(sn);
    m_shares.remove(sn);
    return CloudReply::ok2();
}

CloudReply CloudAccount::deviceRelace(const CloudRequest &r)
{
    const QString oldSn = field(r, "oldSn");
    const QString newSn = field(r, "newSn");
    const int at = deviceIndex(oldSn);
    if (at < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    if (newSn.isEmpty() || field(r, "key").isEmpty())
        return CloudReply::fail2(QStringLiteral("序列号或识别码错误"));
    // Also refuses a replacement by the same serial number, since that one is still bound.
    if (deviceIndex(newSn) >= 0)
        return CloudReply::fail2(QStringLiteral("设备已绑定"));
    // The replacement takes the old one's place, name and group.
    m_devices[at].sn = newSn;
    m_devices[at].status = 0;
    // Alarms of the old panel are dropped, while its shares move to the new serial number; take
    // removes them from the old key in the same step.
    m_alarms.remove(oldSn);
    m_shares.insert(newSn, m_shares.take(oldSn));
    return CloudReply::ok2();
}

CloudReply CloudAccount::getCamera(const CloudRequest &r)
{
    const int at = deviceIndex(field(r, "sn"));
    if (at < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    return CloudReply::ok2(QJsonObject{{"camera", m_devices.at(at).camera}});
}

// Phone and mail are derived from the user id: id 5 gives 139 followed by 00000005, eleven digits
// in all. An unknown serial number gives an empty list.
CloudReply CloudAccount::shareList(const CloudRequest &r)
{
    QJsonArray list;
    for (const auto &user : m_shares.value(field(r, "sn"))) {
        list.append(QJsonObject{{"id", user.first}, {"nickname", user.second},
                                {"cellphone", QStringLiteral("139%1").arg(user.first, 8, 10, QLatin1Char('0'))},
                                {"email", QStringLiteral("user%1@example.com").arg(user.first)}});
    }
    return CloudReply::ok2(QJsonObject{{"list", list}});
}

CloudReply CloudAccount::getQr(const CloudRequest &r)
{
    const QStringList sns = splitList(field(r, "snList"));
    const QString action = field(r, "action");
    if (sns.isEmpty() || action.isEmpty())
        return CloudReply::fail2(QStringLiteral("参数错误"));
    // One unknown serial number refuses the whole request before a code is made or the counter
    // moves.
    for (const QString &sn : sns) {
        if (deviceIndex(sn) < 0)
            return CloudReply::fail2(QStringLiteral("设备不存在"));
    }
    // A new code each time, as a real cloud hands out.
    const QString qr = QStringLiteral("ostrel-%1:%2:%3").arg(action, sns.join(QLatin1Char(','))).arg(++m_qrCount);
    // Remembered so that scanQr recognises the codes made here.
    m_handedOut.append(qr);
    return CloudReply::ok2(QJsonObject{{"qr", qr}});
}

CloudReply CloudAccount::scanQr(const CloudRequest &r)
{
    const QString qr = field(r, "qr");
    // Codes made by getQr are accepted without changing any device; only codes registered through
    // offer add one.
    if (m_handedOut.contains(qr))
        return CloudReply::ok2();
    if (!m_offers.contains(qr))
        return CloudReply::fail2(QStringLiteral("二维码无效"));
    const Device device = m_offers.value(qr);
    // Scanning the same offer twice succeeds both times but adds the device only once.
    if (deviceIndex(device.sn) < 0)
        m_devices.append(device);
    return CloudReply::ok2();
}

CloudReply CloudAccount::listGroup(const CloudRequest &)
{
    QJsonArray list;
    for (const auto &group : m_groups)
        list.append(QJsonObject{{"id", group.first}, {"name", group.second}});
    return CloudReply::ok2(QJsonObject{{"list", list}});
}

CloudReply CloudAccount::addGroup(const CloudRequest &r)
{
    const QString name = field(r, "name");
    if (name.isEmpty())
        return CloudReply::fail2(QStringLiteral("请输入分组名称"));
    // The loop looks for a duplicate name and the highest id together. Ids 1 and 4 lead to 5, and
    // an empty list leads to 1, so 0 is never given out and can mean no group.
    int id = 0;
    for (const auto &group : m_groups) {
        if (group.second == name)
            return CloudReply::fail2(QStringLiteral("分组已存在"));
        id = qMax(id, group.first);
    }
    m_groups.append({id + 1, name});
    return CloudReply::ok2();
}

CloudReply CloudAccount::updateGroup(const CloudRequest &r)
{
    const int id = field(r, "groupId").toInt();
    // Iterates by reference, so the new name lands in m_groups itself.
    for (auto &group : m_groups) {
        if (group.first == id) {
            group.second = field(r, "name");
            return CloudReply::ok2();
        }
    }
    return CloudReply::fail2(QStringLiteral("分组不存在"));
}

CloudReply CloudAccount::deleteGroup(const CloudRequest &r)
{
    const int id = field(r, "groupId").toInt();
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).first != id)
            continue;
        // Removing inside the loop does no harm to the index, because the method returns before
        // the loop goes on.
        m_groups.removeAt(i);
        // Its devices are left without a group.
        for (Device &d : m_devices) {
            if (d.groupId == id)
                d.groupId = 0;
        }
        return CloudReply::ok2();
    }
    return CloudReply::fail2(QStringLiteral("分组不存在"));
}

CloudReply CloudAccount::listAlarm(const CloudRequest &r)
{
    const QString sn = field(r, "sn");
    QJsonArray list;
    // Lists confirmed alarms too, unlike alarmCount. The flag is reported twice, as a number in
    // "status" and as a bool in "isConfirmed".
    for (const Alarm &alarm : m_alarms.value(sn)) {
        list.append(QJsonObject{{"id", alarm.id},
                                {"msg", alarm.msg},
                                {"status", alarm.confirmed ? 1 : 0},
                                {"isConfirmed", alarm.confirmed},
                                {"alarmTime", double(alarm.time)},
                                {"name", QStringLiteral("var%1").arg(alarm.varId)},
                                {"value", alarm.value},
                                {"varId", QString::number(alarm.varId)},
                                {"sn", sn}});
    }
    return CloudReply::ok2(QJsonObject{{"list", list}});
}

// The counts are the reply object itself, keyed by serial number and not wrapped in a list.
// Devices without open alarms appear with 0.
CloudReply CloudAccount::alarmSummary(const CloudRequest &)
{
    QJsonObject counts;
    for (const Device &d : m_devices)
        counts.insert(d.sn, alarmCount(d.sn));
    return CloudReply::ok2(counts);
}

CloudReply CloudAccount::alarmHandle(const CloudRequest &r)
{
    const QString sn = field(r, "sn");
    const int id = field(r, "id").toInt();
    // Works on the stored alarms by reference, so the confirmation shows in later listAlarm and
    // alarmSummary answers. Confirming an alarm twice succeeds.
    for (Alarm &alarm : m_alarms[sn]) {
        if (alarm.id == id) {
            alarm.confirmed = true;
            return CloudReply::ok2();
        }
    }
    return CloudReply::fail2(QStringLiteral("报警不存在"));
}

// Checks only that the device exists; the report itself is not stored.
CloudReply CloudAccount::alarmReport(const CloudRequest &r)
{
    if (deviceIndex(field(r, "sn")) < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    return CloudReply::ok2();
}

CloudReply CloudAccount::varSet(const CloudRequest &r)
{
    const QString sn = field(r, "sn");
    if (deviceIndex(sn) < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    // Notes the write in m_written instead of applying it to the device, in the order the requests
    // arrive.
    m_written.append({sn, field(r, "varId").toInt(), field(r, "dataType").toInt(), field(r, "value")});
    return CloudReply::ok2();
}

CloudReply CloudAccount::varUpload(const CloudRequest &r)
{
    const QString sn = field(r, "sn");
    if (deviceIndex(sn) < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    // The field carries a JSON array encoded as base64. Data that does not parse gives an empty
    // array, so nothing is noted and the reply is still a success.
    const QJsonArray values = QJsonDocument::fromJson(QByteArray::fromBase64(field(r, "data").toLatin1())).array();
    for (const QJsonValue &value : values) {
        const QJsonObject v = value.toObject();
        // The value must be a JSON string: toString gives an empty text for a number.
        m_written.append({sn, v.value(QStringLiteral("varId")).toInt(), v.value(QStringLiteral("dataType")).toInt(),
                          v.value(QStringLiteral("value")).toString()});
    }
    return CloudReply::ok2();
}

CloudReply CloudAccount::sendFile(const CloudRequest &r)
{
    const QStringList sns = splitList(field(r, "snList"));
    const QString type = field(r, "type");
    if (sns.isEmpty() || type.isEmpty())
        return CloudReply::fail2(QStringLiteral("参数错误"));
    QByteArray bytes;
    // Kept apart from the bytes so that an empty file still counts as found.
    bool found = false;
    // A fileId selects a file stored by shareFile, and any uploaded parts are then ignored;
    // without one the file must come with the request.
    if (r.fields.contains(QStringLiteral("fileId"))) {
        for (const CloudFile &file : qAsConst(m_files)) {
            if (file.id == field(r, "fileId")) {
                bytes = file.bytes;
                found = true;
            }
        }
    } else {
        for (const CloudPart &part : r.parts) {
            if (part.name == QLatin1String("file") && !part.fileName.isEmpty()) {
                bytes = part.data;
                found = true;
            }
        }
    }
    if (!found)
        return CloudReply::fail2(QStringLiteral("文件不存在"));
    QJsonArray ids;
    for (const QString &sn : sns) {
        const int at = deviceIndex(sn);
        if (at < 0)
            return CloudReply::fail2(QStringLiteral("设备不存在"));
        Task task;
        task.deviceName = m_devices.at(at).name;
        // An offline panel never takes the file.
        task.fails = m_devices.at(at).status != 1;
        // The file is on the panel as soon as the task is made, so downloadFile can fetch it
        // before taskStatus has reported 100.
        if (!task.fails)
            m_panelFiles[sn].insert(type, bytes);
        // The map is sorted, so lastKey is the highest id so far. It must not be called on an
        // empty map, hence the separate start at 1.
        const int id = m_tasks.isEmpty() ? 1 : m_tasks.lastKey() + 1;
        m_tasks.insert(id, task);
        ids.append(id);
    }
    // The reply holds one task id per serial number in the order of snList, whereas downloadFile
    // answers with a single number.
    return CloudReply::ok2(QJsonObject{{"taskId", ids}});
}

CloudReply CloudAccount::downloadFile(const CloudRequest &r)
{
    const QString sn = field(r, "sn");
    const QString type = field(r, "type");
    const int at = deviceIndex(sn);
    if (at < 0)
        return CloudReply::fail2(QStringLiteral("设备不存在"));
    Task task;
    task.deviceName = m_devices.at(at).name;
    // A device that is offline or has no file of this type still gets a task; the failure shows
    // only when taskStatus is asked.
    task.fails = m_devices.at(at).status != 1 || !m_panelFiles.value(sn).contains(type);
    // Worked out before the task is stored, because the download path contains it and must differ
    // for each task.
    const int id = m_tasks.isEmpty() ? 1 : m_tasks.lastKey() + 1;
    if (!task.fails) {
        const QString path = QStringLiteral("taskfiles/%1/%2").arg(id).arg(type);
        task.url = m_server->baseUrl() + path;
        // The bytes are taken from m_panelFiles now, not when the file is fetched, so a file sent
        // to the panel afterwards does not change this download.
        m_server->setReply(path, CloudReply::file("attachment; filename=" + type.toLatin1(), m_panelFiles.value(sn).value(type)));
    }
    m_tasks.insert(id, task);
    return CloudReply::ok2(QJsonObject{{"taskId", id}});
}

CloudReply CloudAccount::taskStatus(const CloudRequest &r)
{
    QJsonArray list;
    // Unknown ids are left out of the answer instead of failing the request.
    for (const QString &text : splitList(field(r, "taskIdList"))) {
        const int id = text.toInt();
        if (!m_tasks.contains(id))
            continue;
        Task &task = m_tasks[id];
        // Every poll moves the task on, so no timer is needed. From 0 with a step of 40 it reports
        // 40, 80 and then 100, where qMin holds it; a step below 1 counts as 1, so it always ends.
        // A failing task reports -1 each time.
        task.status = task.fails ? -1 : qMin(100, task.status + qMax(1, m_taskStep));
        // The address is given only at 100, so a client has to poll to the end before it can
        // download.
        list.append(QJsonObject{{"taskId", id}, {"deviceName", task.deviceName}, {"status", task.status},
                                {"url", task.status == 100 ? task.url : QString()}});
    }
    return CloudReply::ok2(QJsonObject{{"list", list}});
}

CloudReply CloudAccount::listFile(const CloudRequest &r)
{
    const QString asked = field(r, "type");
    // Groups the files by type. The map puts the types in sorted order, while files within a type
    // keep the order in which they were shared. Without a type in the request all groups are
    // returned.
    QMap<QString, QJsonArray> byType;
    for (const CloudFile &file : qAsConst(m_files)) {
        if (!asked.isEmpty() && file.type != asked)
            continue;
        byType[file.type].append(QJsonObject{{"fileId", file.id}, {"name", file.name},
                                             {"createTime", double(file.created)}});
    }
    QJsonArray list;
    for (auto it = byType.cbegin(); it != byType.cend(); ++it)
        list.append(QJsonObject{{"type", it.key()}, {"fileList", it.value()}});
    return CloudReply::ok2(QJsonObject{{"list", list}});
}

CloudReply CloudAccount::shareFile(const CloudRequest &r)
{
    for (const CloudPart &part : r.parts) {
        // Skips ordinary form parts; the first real file part is stored and ends the method, so
        // one request shares one file.
        if (part.name != QLatin1String("file") || part.fileName.isEmpty())
            continue;
        CloudFile file;
        // Numbered from the list's size, F1 for the first file, which stays unique as long as
        // files are only added.
        file.id = QStringLiteral("F%1").arg(m_files.size() + 1);
        file.type = field(r, "type");
        file.name = part.fileName;
        file.bytes = part.data;
        // Each file is one second newer than the one before, and the times are the same on every
        // run.
        file.created = 1700000000 + m_files.size();
        m_files.append(file);
        return CloudReply::ok2();
    }
    return CloudReply::fail2(QStringLiteral("文件不存在"));
}
