/*
 * Builds a small world of test panels on the local machine and writes the settings files that lead
 * programs to it. A seed becomes a project database, rewritten so that its screens have a fixed
 * grid and predictable inputs, and then a zip archive. Adding a panel builds that archive, opens
 * listening peers on the panel's address and reads the variable list back from the database left
 * in the scratch folder. Setting values, reading the shown page and pushing then find the peer by
 * address, so the panel has to be added first. Cloud panels also install handlers on a shared
 * server, which look archives up by serial number in this object.
 */
#include "tests/system/world.h"

#include "tests/support/cloudaccount.h"
#include "tests/support/cloudserver.h"
#include "tests/support/historypager.h"
#include "tests/support/lanfetchpeer.h"
#include "tests/support/panelvariablepeer.h"
#include "tests/support/projectdbbuilder.h"
#include "tests/transfer/ziptools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTextCodec>

// mkpath creates missing parent folders too and succeeds if the folder already exists, so a
// scratch folder can be used again.
World::World(const QString &scratch, QObject *parent)
    : QObject(parent)
    , m_scratch(scratch)
{
    QDir().mkpath(m_scratch);
}

// This body runs before the members are destroyed, so the paths are switched over while m_history
// and m_archives still exist. m_server is a QPointer: it is null if no cloud panel got as far as
// installing handlers or if the server was deleted first, and then there is nothing to undo.
World::~World()
{
    // The server may outlive the world: its handlers must not reach into it.
    if (m_server) {
        // The reply is captured by value below, so the default handler left on the server holds no
        // pointer to this world.
        CloudReply none = CloudReply::raw("application/json", "{}");
        none.status = 404;
        for (const char *path : {"inter/configRequest", "inter/listVarValue"})
            m_server->setReply(QLatin1String(path), none);
        m_server->setDefaultHandler([none](const CloudRequest &) { return none; });
    }
}

// The statements are chained with &&, so the first one that fails ends the work and gives false.
// Places follow from the Id alone, 31 Ids a screen: Id 8 has index 7, so column 1 and row 1, at
// (140, 88), and Id 32 starts the second screen at (10, 10). Deleting the two control types
// therefore leaves gaps and moves no other control. A cell of 130 by 78 around a control of 110 by
// 50 keeps neighbours 20 and 28 apart. controlCentre() repeats these numbers and must change with
// them.
bool World::tidyScreens(const QString &db)
{
    // Six controls a row, none on another; no clock, animation or twinkling,
    // so a screen changes only with its values.
    return projectdb::exec(db, QStringLiteral("DELETE FROM SceneControl WHERE Type IN (22, 101)"))
        && projectdb::exec(db, QStringLiteral("UPDATE Text SET Twinkle = 0"))
        && projectdb::exec(db, QStringLiteral("UPDATE Picture SET Twinkle = 0"))
        && projectdb::exec(db, QStringLiteral("UPDATE SceneControl SET PosX = ((Id - 1) % 31 % 6) * 130 + 10, "
                                              "PosY = ((Id - 1) % 31 / 6) * 78 + 10, RectW = 110, RectH = 50, "
                                              "ZValue = Id"))
        // The first bit button toggles variable 6 (a bit) with no macro, offset or trigger delay.
        && projectdb::exec(db, QStringLiteral("UPDATE ControlBitButton SET Function = 1, TriggerMode = 0, "
                                              "WriteAddrID = 6, IsWriteAddrOffSet = 0, IsUseMacro = 0, "
                                              "MonitorAddrID = 6, IsMonitorOffset = 0 WHERE ID = 1"))
        // The first number display shows variable 1 in plain digits.
        && projectdb::exec(db, QStringLiteral("UPDATE ControlNumberDisplay SET MonitorAddrID = 1, "
                                              "IsMonitorOffset = 0, FontSize = 20, Digits = 6, DecimalDigits = 0 "
                                              "WHERE ID = 1"))
        // ... acts on the press itself (the made-up trigger mode may be one that never
        // acts on a click) and shows its state.
        && projectdb::exec(db, QStringLiteral("UPDATE ControlBitButton SET ExecEffect = 0, IsMonitor = 1 WHERE ID = 1"))
        // Every control is shown whatever the values.
        && projectdb::exec(db, QStringLiteral("UPDATE Show SET BitCtrlId = 0, ValidLvCtrlId = 0, WordCtrlId = 0"))
        && tidyInputs(db);
}

// Runs as the last step of tidyScreens(). The two variables and the range row are inserted before
// the updates that refer to them by id. The updates of the input tables have no WHERE clause, so
// the number inputs of all screens share one variable and the text inputs another: a value written
// through one shows in the others of its kind.
bool World::tidyInputs(const QString &db)
{
    // Adds a row for a D register. The address is given once and split: "D100" is stored whole in
    // Show and as "100" in Value. The text variable takes 16 / 2 = 8 words from D200, well clear
    // of the number at D100.
    auto variable = [&db](int id, int dataType, int dataLength, const QString &address) {
        return projectdb::insert(db, QStringLiteral("Variant"),
                                 {{"Id", id}, {"ConType", 0}, {"PlcRegIndex", 0}, {"PlcStIndex", 0}, {"Type", 0},
                                  {"Show", address}, {"Value", address.mid(1)}, {"RegName", "D"},
                                  {"DataType", dataType}, {"DataLength", dataLength}});
    };
    // One past the highest id in use, so the new range does not clash with the builder's rows. The
    // same value is bound again below as CheckRangeValueID, which ties the number inputs to this
    // range.
    const QVariant range = projectdb::select(db, QStringLiteral("SELECT MAX(ID) + 1 FROM RangeValue")).value(0).value(0);
    // The number inputs write and show a 16-bit number of their own, checked
    // against 0 to NumberInputMax, in plain digits (no scale, decimals,
    // password or macro); the text inputs a text of TextInputLength
    // characters (two a word). So a write shows back as typed.
    return variable(NumberInputVariable, 0, 1, QStringLiteral("D100"))
        && variable(TextInputVariable, 7, TextInputLength / 2, QStringLiteral("D200"))
        && projectdb::insert(db, QStringLiteral("RangeValue"),
                             {{"ID", range}, {"IsVariableBound", 0}, {"LowerBound", "0"},
                              {"UperBound", QString::number(NumberInputMax)}, {"LowerBoundAddrID", 0}, {"UperBoundAddrID", 0}})
        && projectdb::exec(db, QStringLiteral("UPDATE ControlNumberInput SET DataTypeIndex = 0, DataDisplayTypeIndex = 0, "
                                              "IsPassWord = 0, WriteAddrID = ?, IsWriteAddrOffSet = 0, "
                                              "IsMonitorSameAsWrite = 1, MonitorAddrID = ?, IsMonitorOffset = 0, "
                                              "Digits = 4, DecimalDigits = 0, IsUseUnit = 0, IsUseMacro = 0, "
                                              "ScaleTransformID = 0, RangeDisplayID = 0, IsCheckRange = 1, "
                                              "CheckRangeValueID = ?"),
                           {NumberInputVariable, NumberInputVariable, range})
        && projectdb::exec(db, QStringLiteral("UPDATE ControlASCIIInput SET WriteAddrID = ?, IsWriteAddrOffSet = 0, "
                                              "IsMonitor = 1, IsMonitorSameAsWrite = 1, MonitorAddrID = ?, "
                                              "IsMonitorOffset = 0, Digits = ?, IsLittleEndianDisplay = 0, "
                                              "IsLittleEndianInput = 0, IsPassword = 0, IsUnicode = 0, IsUseMacro = 0"),
                           {TextInputVariable, TextInputVariable, TextInputLength})
        // Their texts black in a plain font on white, with room for the whole text.
        && projectdb::exec(db, QStringLiteral("UPDATE ControlNumberInput SET FontSize = 14"))
        && projectdb::exec(db, QStringLiteral("UPDATE ControlASCIIInput SET FontSize = 12"))
        && projectdb::exec(db, QStringLiteral("UPDATE Text SET Color = '0+0+0', Distance = 0, Bold = 0, Italic = 0, "
                                              "Underline = 0 "
                                              "WHERE ControlId IN (SELECT Id FROM SceneControl WHERE Type IN (18, 20))"))
        && projectdb::exec(db, QStringLiteral("UPDATE ControlStyle SET BcgColor = '255+255+255', "
                                              "FhdColor = '235+235+235', TextColor = '0+0+0' "
                                              "WHERE ControlId IN (SELECT Id FROM SceneControl WHERE Type IN (18, 20))"))
        // A press on an input opens its entry at once: no password, hold time,
        // hot key or notice.
        && projectdb::exec(db, QStringLiteral("UPDATE Advance SET ReqPassword = 0, PressTime = 0, UseHotkey = 0, "
                                              "Inform = 0, InformReg = 0 WHERE Id IN (SELECT AdvancedID FROM "
                                              "ControlNumberInput UNION SELECT AdvancedID FROM ControlASCIIInput)"));
}

// Uses the grid of tidyScreens() plus half a control, 55 and 25. Index 7 is column 1, row 1, so
// its centre is (195, 113). The index counts the places of deleted controls as well.
QPoint World::controlCentre(int index)
{
    return QPoint((index % 6) * 130 + 10 + 55, (index / 6) * 78 + 10 + 25);
}

// Works in a folder named after the seed, so a second call with the same seed builds the database
// there anew. An empty result means that a step failed. The database stays on disk afterwards,
// because addLanPanel() and addCloudPanel() read the variables from it.
QByteArray World::projectArchive(quint32 seed, int screens)
{
    const QString dir = m_scratch + QStringLiteral("/project-%1").arg(seed);
    QDir().mkpath(dir);
    const QString db = dir + QStringLiteral("/remote.dat");
    // Removes what an earlier call with this seed left, so the builder starts without old tables
    // or rows.
    QFile::remove(db);
    projectdb::Size size;
    size.screens = screens;
    // Has to stay equal to the 31 in the position formula of tidyScreens(), or controls of
    // different screens would get mixed up places.
    size.controlsPerScreen = 31;
    size.languages = 1;
    // The inputs' own variables take ids 21 and 22, right after these. A larger number here would
    // collide with them.
    size.variables = 20;
    size.users = 1;
    size.hisItems = 2;
    // tidyScreens() comes last because it changes rows that the builder must have written first.
    // Any failure skips the rest.
    if (!projectdb::write(db, seed, size)
        || !projectdb::setValue(db, QStringLiteral("Project"), 1, QStringLiteral("DbVersion"), QStringLiteral("2.0.0"))
        || !projectdb::setValue(db, QStringLiteral("RemoteOption"), 1, QStringLiteral("ConnectPassword"),
                                QString::fromLatin1(ProjectPassword))
        || !projectdb::setValue(db, QStringLiteral("RemoteOption"), 1, QStringLiteral("AllowUpload"), 1)
        || !projectdb::setValue(db, QStringLiteral("RemoteOption"), 1, QStringLiteral("UploadPassword"),
                                QString::fromLatin1(UpDownloadPassword))
        || !tidyScreens(db))
        return QByteArray();
    // The file is read only after the last database change, so the archive holds the tidied
    // project.
    QFile file(db);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    return ZipTools::bytes({{QStringLiteral("remote.dat"), bytes}, {QStringLiteral("pic/logo.png"), QByteArray(64, 'p')}},
                           dir + QStringLiteral("/project.zip"));
}

// The peers get the world as parent and live as long as it does; the structure only carries
// pointers to them, so copies from lanPanel() refer to the same peers. The ports are fixed, so
// panels differ by address. The panel is recorded only once both ports listen, so after a failure
// no lookup finds it.
bool World::addLanPanel(const QString &address, const QString &name, quint32 seed)
{
    // Must come before the variables are read below, since this call creates the database they are
    // read from.
    const QByteArray archive = projectArchive(seed);
    if (archive.isEmpty())
        return false;
    LanPanel panel;
    panel.address = address;
    panel.name = name;
    panel.fetch = new LanFetchPeer(this);
    panel.values = new PanelVariablePeer(this);
    if (!panel.fetch->listen(QHostAddress(address), 12345) || !panel.values->listen(QHostAddress(address), 7600))
        return false;
    panel.fetch->setReply(archive, LanFetchPeer::SendThenClose);
    // A LAN panel has no serial number of its own here, so its address serves as one.
    panel.values->setSn(address);
    QList<QPair<int, int>> variables;
    // The same path that projectArchive() builds from the seed; the two must change together.
    const QString db = m_scratch + QStringLiteral("/project-%1/remote.dat").arg(seed);
    for (const QVariantList &row : projectdb::select(db, QStringLiteral("SELECT Id, DataType FROM Variant ORDER BY Id")))
        variables.append({row.value(0).toInt(), row.value(1).toInt()});
    // The data types are kept beside the ids because setValues() chooses the form of a value by
    // type.
    m_variables.insert(address, variables);
    m_lan.append(panel);
    return true;
}

// An unknown address gives a panel with null peers rather than an error. peerAt() relies on that
// null to go on to the cloud panels.
World::LanPanel World::lanPanel(const QString &address) const
{
    for (const LanPanel &panel : m_lan) {
        if (panel.address == address)
            return panel;
    }
    return LanPanel();
}

// Gives each known variable of the panel a value computed from its id and the step, so a test can
// work out what a screen should show. An unknown address does nothing. push() is the separate call
// for sending the values out.
void World::setValues(const QString &address, int page, int step)
{
    PanelVariablePeer *values = peerAt(address);
    if (!values)
        return;
    for (const auto &variable : m_variables.value(address)) {
        // Values that differ per variable and per step; floats get a fraction.
        const int n = variable.first * 7 + step * 13;
        // For id 3 at step 2, n is 21 + 26 = 47. Type 0 then gives (3 + 2) % 2 = "1", type 7 gives
        // "TEXT47", types 6 and 8 give "47.5", and other types keep "47".
        QString value = QString::number(n);
        // A bit depends on the parity of id plus step, so it flips whenever the step goes up by
        // one.
        if (variable.second == 0)
            value = QString::number((variable.first + step) % 2);
        else if (variable.second == 7)
            value = QStringLiteral("TEXT%1").arg(n);
        else if (variable.second == 6 || variable.second == 8)
            value = QString::number(n + 0.5, 'f', 1);
        values->setVariable(variable.first, variable.second, value, page);
    }
}

// Looks at the last recorded request only. An unknown address, or a request without a numeric
// page, also gives 0.
int World::shownPage(const QString &address) const
{
    PanelVariablePeer *values = peerAt(address);
    if (!values)
        return 0;
    const QList<QJsonObject> pages = values->receivedActions(QStringLiteral("SetPage"));
    return pages.isEmpty() ? 0 : pages.last().value(QStringLiteral("page")).toInt();
}

void World::push(const QString &address)
{
    if (PanelVariablePeer *values = peerAt(address))
        values->pushValues();
}

// Translates the plain device list into the account's own type and hands it over in one go.
// addCloudPanel() asks for the account of a server in the same way when it adds alarms and files.
CloudAccount *World::serveAccount(CloudServer *server, const QString &user, const QString &password,
                                  const QString &nickname, const QList<CloudDevice> &devices,
                                  const QList<QPair<int, QString>> &groups)
{
    CloudAccount *account = CloudAccount::of(server);
    account->answerAll();
    account->setUser(user, password, nickname);
    QList<CloudAccount::Device> list;
    for (int i = 0; i < devices.size(); ++i) {
        CloudAccount::Device d;
        d.sn = devices.at(i).sn;
        d.name = devices.at(i).name;
        d.status = devices.at(i).status;
        d.groupId = devices.at(i).groupId;
        // Spread over a small area, for the map.
        d.latitude = 31.23 + 0.01 * i;
        // The third device, with i = 2, lies at 31.25, 121.49, so no two devices share a point.
        d.longitude = 121.47 + 0.01 * i;
        list.append(d);
    }
    account->setDevices(list);
    account->setGroups(groups);
    return account;
}

// Answers from the list alone and keeps no state. A request with an "sn" field is a lookup and
// ignores paging; without a match it still succeeds, with an empty list.
CloudReply World::devicePage(const QList<CloudDevice> &devices, const CloudRequest &request)
{
    auto record = [](const CloudDevice &d) {
        return QJsonObject{{"sn", d.sn}, {"name", d.name}, {"status", d.status}, {"groupId", d.groupId}, {"bindStatus", 1}};
    };
    QJsonArray list;
    if (request.fields.contains(QStringLiteral("sn"))) {
        for (const CloudDevice &d : devices) {
            if (d.sn == request.fields.value(QStringLiteral("sn")))
                list.append(record(d));
        }
        return CloudReply::ok2(QJsonObject{{"list", list}});
    }
    const int page = request.fields.value(QStringLiteral("page")).toInt();
    // A missing size counts as 100. Zero, a negative number or text that is no number becomes 1,
    // so a page always has room for a device.
    const int pageSize = qMax(1, request.fields.value(QStringLiteral("pageSize"), QStringLiteral("100")).toInt());
    // Pages count from 0: page 1 of size 2 holds indexes 2 and 3. A negative page starts below
    // zero and ends the loop at once, and a page past the end gives an empty list.
    for (int i = page * pageSize; i >= 0 && i < devices.size() && i < (page + 1) * pageSize; ++i)
        list.append(record(devices.at(i)));
    return CloudReply::ok2(QJsonObject{{"list", list}});
}

// Replaces the whole file, one "first=second" line a pair in the order given. Nothing is escaped,
// so the texts must not contain line breaks.
bool World::writeLocalNet(const QString &programFolder, const QList<QPair<QString, QString>> &panels)
{
    QString text = QStringLiteral("[General]\n");
    for (const auto &panel : panels)
        text += panel.first + QLatin1Char('=') + panel.second + QLatin1Char('\n');
    QFile file(programFolder + QStringLiteral("/LocalNet.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The section header is written even without panels, so a count of zero or less means a failed
    // write.
    return file.write(QTextCodec::codecForName("GB2312")->fromUnicode(text)) > 0;
}

// Adds to an existing file: keys not named in the map stay. A slash in a key separates the section
// from the name, as QSettings has it.
bool World::writeIni(const QString &path, const QMap<QString, QString> &values)
{
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
    // QSettings delays its writing, so the status tells about the file only after this call.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

// The LAN panels are asked first and win if a cloud panel has the same address. The callers treat
// null as an unknown panel.
PanelVariablePeer *World::peerAt(const QString &address) const
{
    if (PanelVariablePeer *values = lanPanel(address).values)
        return values;
    for (const CloudPanel &panel : m_cloud) {
        if (panel.address == address)
            return panel.values;
    }
    return nullptr;
}

World::CloudPanel World::cloudPanel(const QString &sn) const
{
    for (const CloudPanel &panel : m_cloud) {
        if (panel.sn == sn)
            return panel;
    }
    return CloudPanel();
}

// Builds the project, opens the port, and only then records the panel and touches the server, so a
// taken port leaves the server's answers as they were. The peer belongs to the world. Further
// panels must use the same server, since the history pager is made once, for the first one.
bool World::addCloudPanel(CloudServer *server, const QString &sn, const QString &address,
                          const QList<CloudAlarm> &alarms, quint32 seed)
{
    const QByteArray archive = projectArchive(seed);
    if (archive.isEmpty())
        return false;
    CloudPanel panel;
    panel.sn = sn;
    panel.address = address;
    panel.values = new PanelVariablePeer(this);
    if (!panel.values->listen(QHostAddress(address), 7600))
        return false;
    panel.values->setSn(sn);
    QList<QPair<int, int>> variables;
    // The bare ids go to the history table, while the pairs with types go to setValues().
    QList<int> ids;
    const QString db = m_scratch + QStringLiteral("/project-%1/remote.dat").arg(seed);
    for (const QVariantList &row : projectdb::select(db, QStringLiteral("SELECT Id, DataType FROM Variant ORDER BY Id"))) {
        variables.append({row.value(0).toInt(), row.value(1).toInt()});
        ids.append(row.value(0).toInt());
    }
    m_variables.insert(address, variables);
    // The handlers below read this map when a request comes, so one handler finds panels added
    // later too.
    m_archives.insert(sn, archive);
    m_cloud.append(panel);

    // One handler a path answers every panel of the world, by serial number.
    m_server = server;
    const QString base = server->baseUrl();
    // The answer only names where the archive lies. For a serial number "SN1" the address is the
    // base followed by "project/SN1.qxz", which the default handler below serves.
    server->setHandler(QStringLiteral("inter/configRequest"), [this, base](const CloudRequest &r) {
        const QString asked = r.fields.value(QStringLiteral("sn"));
        if (!m_archives.contains(asked))
            return CloudReply::fail2(QStringLiteral("设备不存在"));
        return CloudReply::ok2(QJsonObject{{"version", 1}, {"url", base + QStringLiteral("project/") + asked + ".qxz"}});
    });
    server->setDefaultHandler([this](const CloudRequest &r) {
        const QString prefix = QStringLiteral("project/");
        if (r.path.startsWith(prefix) && r.path.endsWith(QLatin1String(".qxz"))) {
            // Cuts off the prefix and the four characters of ".qxz": "project/SN1.qxz" has 15
            // characters, and 15 - 8 - 4 = 3 leaves "SN1".
            const QString asked = r.path.mid(prefix.size(), r.path.size() - prefix.size() - 4);
            if (m_archives.contains(asked))
                return CloudReply::file("attachment; filename=project.qxz", m_archives.value(asked));
        }
        // Reached for other paths and for serial numbers without an archive.
        CloudReply none = CloudReply::raw("application/json", "{}");
        none.status = 404;
        return none;
    });
    QList<CloudAccount::Alarm> accountAlarms;
    for (const CloudAlarm &alarm : alarms)
        accountAlarms.append({alarm.id, alarm.msg, alarm.varId, alarm.value, alarm.time, false});
    CloudAccount::of(server)->setAlarms(sn, accountAlarms);
    // The panel holds its project: an upload of the cloud configuration fetches it.
    CloudAccount::of(server)->setPanelFile(sn, QStringLiteral("RemoteConfiguration"), archive);
    // Made with the first panel and from its variable ids; later panels share it and leave the
    // start time unchanged.
    if (!m_history) {
        m_history = std::make_unique<HistoryPager>(server);
        // Rounds now down to a whole minute and goes back 1440 * 60 = 86400 seconds, a day. At
        // 1000000030 the rounded time is 1000000020 and the start 999913620.
        m_historyStart = int(QDateTime::currentSecsSinceEpoch() / HistoryStep * HistoryStep) - HistoryCount * HistoryStep;
        m_history->setSamples(HistoryPager::table(ids, m_historyStart, HistoryStep, HistoryCount));
    }
    return true;
}

// Writes a fixed client section, then one "serial=address" line a panel. Names under .invalid are
// reserved and never resolve, so the server line points at no real host.
bool World::writeTunnelConfig(const QString &programFolder, const QList<CloudPanel> &panels)
{
    QString text = QStringLiteral("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n");
    for (const CloudPanel &panel : panels)
        text += panel.sn + QLatin1Char('=') + panel.address + QLatin1Char('\n');
    QFile file(programFolder + QStringLiteral("/demoTunnel.cfg"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) > 0;
}

// One serial number a line, each ended by a newline, in Latin-1.
bool World::writeSnList(const QString &programFolder, const QList<CloudPanel> &panels)
{
    QByteArray text;
    for (const CloudPanel &panel : panels)
        text += panel.sn.toLatin1() + '\n';
    QFile file(programFolder + QStringLiteral("/snlist.dat"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Compared with the size rather than with zero: an empty list gives an empty file, which
    // counts as success.
    return file.write(text) == text.size();
}
