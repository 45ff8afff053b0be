// The tool roads on the real programs under a real X display: the LAN
// window's remote view, the PLC download through the launcher and Pelcast,
// Kestrum's transfers to the fake panel and the updater against the local
// update server. Driven by pointer and key events only; read back from window
// names, the screen, the files the programs leave and what the peers record.

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/modbusrtuslave.h"
#include "tests/support/panelpeer.h"
#include "tests/support/passthroughpeer.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"
#include "tests/system/desktop.h"
#include "tests/system/roads.h"
#include "tests/system/world.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/types.h>

static const TestSupport::Fixture fixture;

namespace {

using TestSupport::readFile;
using TestSupport::StateWaitMs;

// A LAN row's buttons (details, remote view, screens, up/download) are
// 40 pixels apart; the first row's centre line.
const int kFirstRowY = 170;
const int kRemoteViewX = 256;
// Kestrum's upload page icon while the page can be chosen.
const QRgb kUploadBlue = qRgb(0x15, 0x65, 0xc0);
// The PLC download assistant's icon in a cloud row's action panel.
const QRgb kPlcGrey = qRgb(0x5a, 0x64, 0x6e);
// The filled part of a progress bar.
const QRgb kBarBlue = qRgb(0x34, 0x98, 0xd6);

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool copyProgram(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// What one start of the recording stand-in wrote.
struct Start
{
    QString cwd;
    QStringList args;
};

QList<Start> starts(const QString &recordFile)
{
    QList<Start> list;
    for (const QByteArray &line : readFile(recordFile).split('\n')) {
        if (line.startsWith("start "))
            list.append(Start());
        else if (line.startsWith("cwd ") && !list.isEmpty())
            list.last().cwd = QString::fromUtf8(line.mid(4));
        else if (line.startsWith("arg ") && !list.isEmpty())
            list.last().args.append(QString::fromUtf8(line.mid(4)));
    }
    return list;
}

// The self-extracting package stand-in with these files appended.
QByteArray package(const QList<QPair<QString, QByteArray>> &files)
{
    QByteArray entries;
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    for (const auto &file : files) {
        const QByteArray name = file.first.toUtf8();
        entries += u32(quint32(name.size())) + name + u32(quint32(file.second.size())) + file.second;
    }
    QByteArray length(8, '\0');
    qToLittleEndian(quint64(entries.size()), length.data());
    return readFile(QStringLiteral(PACKAGE_STANDIN)) + entries + length + QByteArray("OSTRELPK");
}

QByteArray versionXml(const QByteArray &version, const QByteArray &extra = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <VersionInfo version=\"" + version
        + "\" updaterAbstract=\"road\"" + (extra.isEmpty() ? QByteArray() : " " + extra) + "/>\n</root>\n";
}

// What a program wrote to its standard output and error.
QByteArray outputOf(const Desktop::Program *program)
{
    return readFile(QFileInfo(program->folder).absolutePath() + QStringLiteral("/output.txt"));
}

// A row of Kestrum's upload page: its radio button's caption (also the save
// dialog's), its line, where the file goes, what the panel holds and what
// the file holds at the end (a recipe comes back as its CSV).
struct UploadRow
{
    const char *caption;
    int y;
    QString target;
    QByteArray held;
    QByteArray expected;
};

// The fake panel on a thread of its own: it answers while the test waits
// for the X tools.
class PanelThread
{
public:
    PanelThread()
    {
        m_peer = new PanelPeer;
        m_peer->moveToThread(&m_thread);
        m_thread.start();
    }
    ~PanelThread()
    {
        QMetaObject::invokeMethod(m_peer, [this] { delete m_peer; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    PanelPeer::Script &script() { return m_peer->script(); }
    bool listen(const QHostAddress &address, quint16 port)
    {
        return call([&] { return m_peer->listen(address, port); });
    }
    QList<QByteArray> files() { return call([this] { return m_peer->files(); }); }
    int restarts() { return call([this] { return m_peer->restarts(); }); }
    int connections() { return call([this] { return m_peer->connections(); }); }
    void setUploadData(const QByteArray &data)
    {
        call([&] { m_peer->script().uploadData = data; return true; });
    }
    void setPasswords(const QByteArray &area)
    {
        call([&] { m_peer->script().passwordArea = area; return true; });
    }

private:
    template<class F>
    auto call(F f) -> decltype(f())
    {
        decltype(f()) result{};
        QMetaObject::invokeMethod(m_peer, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
    QThread m_thread;
    PanelPeer *m_peer = nullptr;
};

// The processes running this very program file (a detached start is no child of ours).
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> pids;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            pids.append(pid);
    }
    return pids;
}

} // namespace

class tst_ToolRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lanRemoteViewStartsTheViewer();
    void updaterInstallsThePackage();
    void updaterDeclinedStartsTheInstall();
    void kestrumSendsAndReadsBack();
    void plcDownloadThroughPelcast();

private:
    struct UpdaterRig
    {
        Desktop::Program *updater = nullptr;
        QString install;
        QByteArray newApp;
        QByteArray newVersion;
        QByteArray package;
    };
    // The updater beside a stand-in install at 2.0, and 3.0 on the server.
    UpdaterRig prepareUpdater();
    Desktop::Program *prepareOstrel();
    bool signIn(bool lan, const QString &user, const QString &password);
    void saveScreen(const QString &name);
    // The names of the mapped top-level windows, for failure messages.
    QByteArray windowNames() const;

    std::unique_ptr<Desktop> m_desk;
    QTemporaryDir m_scratch;
    CloudServer m_cloud;
};

void tst_ToolRoads::initTestCase()
{
    m_desk = std::make_unique<Desktop>();
    if (!m_desk->start())
        OSTREL_MISSING_TOOL(qPrintable(m_desk->skipReason()));
    QVERIFY(m_scratch.isValid());
    QVERIFY(m_cloud.listen());
}

void tst_ToolRoads::cleanup()
{
    if (QTest::currentTestFailed())
        saveScreen(QString::fromLatin1(QTest::currentTestFunction()));
}

void tst_ToolRoads::saveScreen(const QString &name)
{
    Roads::saveScreen(*m_desk, name);
}

QByteArray tst_ToolRoads::windowNames() const
{
    QStringList names;
    for (qulonglong window : m_desk->windows(QStringLiteral(".*")))
        names.append(QLatin1Char('"') + m_desk->windowName(window) + QLatin1Char('"'));
    return names.join(QLatin1Char(' ')).toUtf8();
}

Desktop::Program *tst_ToolRoads::prepareOstrel()
{
    Desktop::Program *ostrel = Roads::prepareOstrel(*m_desk, m_cloud.baseUrl());
    return ostrel;
}

bool tst_ToolRoads::signIn(bool lan, const QString &user, const QString &password)
{
    return Roads::signIn(*m_desk, lan, user, password);
}

void tst_ToolRoads::lanRemoteViewStartsTheViewer()
{
    const QString address = QStringLiteral("127.0.0.95");
    Desktop::Program *ostrel = prepareOstrel();
    QVERIFY(World::writeLocalNet(ostrel->folder, {{address, QStringLiteral("泵房")}}));
    // The viewer the remote view runs: "vnc/vnc.exe" of the program folder.
    const QString viewer = ostrel->folder + QStringLiteral("/vnc/vnc.exe");
    QVERIFY(copyProgram(QStringLiteral(STANDIN_PROGRAM), viewer));
    QVERIFY(m_desk->run(ostrel));
    QVERIFY(signIn(true, QStringLiteral("opsdesk@lan"), QStringLiteral("7461")));

    const qulonglong window = m_desk->waitForWindow(QStringLiteral("^Ostrelopsdesk@lan$"));
    QVERIFY2(window, "no LAN window");
    QTRY_VERIFY_WITH_TIMEOUT(Roads::lanRowShown(m_desk->grab(window), 0), StateWaitMs);

    // The row's remote view runs the viewer straight at the panel's VNC port,
    // from the viewer's own folder.
    m_desk->click(window, kRemoteViewX, kFirstRowY);
    const QString record = viewer + QStringLiteral(".record");
    QTRY_COMPARE_WITH_TIMEOUT(starts(record).size(), 1, StateWaitMs);
    const Start start = starts(record).first();
    QCOMPARE(start.args, QStringList{address + QStringLiteral(":7530")});
    QCOMPARE(QDir(start.cwd).canonicalPath(), QDir(ostrel->folder + QStringLiteral("/vnc")).canonicalPath());

    // A second remote view starts it again; the window stays.
    m_desk->click(window, kRemoteViewX, kFirstRowY);
    QTRY_COMPARE_WITH_TIMEOUT(starts(record).size(), 2, StateWaitMs);
    QCOMPARE(starts(record).last().args, QStringList{address + QStringLiteral(":7530")});
    QCOMPARE(m_desk->windows(QStringLiteral("^Ostrelopsdesk@lan$")).size(), 1);
    Desktop::stop(ostrel);
}

tst_ToolRoads::UpdaterRig tst_ToolRoads::prepareUpdater()
{
    // A stand-in install at version 2.0 in the updater's folder, beside its configuration.
    UpdaterRig rig;
    rig.updater = m_desk->prepare(QStringLiteral("updater"));
    rig.install = rig.updater->folder + QStringLiteral("/app");
    if (!copyProgram(QStringLiteral(STANDIN_PROGRAM), rig.install + QStringLiteral("/App"))
        || !writeFile(rig.install + QStringLiteral("/version.xml"), versionXml("2.0"))
        || !writeFile(rig.install + QStringLiteral("/data/table.txt"), "old table\n")
        || !writeFile(rig.updater->folder + QStringLiteral("/updaterConfig.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <Config appName=\"App\" localRoot=\"app\""
                      " localVersionPath=\"version.xml\" appExcutePath=\"App\" remoteHost=\""
                          + m_cloud.baseUrl().toUtf8()
                          + "\" remoteVersionPath=\"version/App.xml\" remoteUpdater=\"package/App\" mode=\"Update\"/>\n"
                            "</root>\n"))
        return UpdaterRig();

    // Version 3.0 on the server: a new program, a new table and the version file.
    rig.newApp = readFile(QStringLiteral(STANDIN_PROGRAM)) + QByteArray("\nbuild 3.0\n");
    rig.newVersion = versionXml("3.0");
    rig.package = package({{QStringLiteral("App"), rig.newApp},
                           {QStringLiteral("data/table.txt"), "new table\n"},
                           {QStringLiteral("version.xml"), rig.newVersion}});
    const QByteArray digest = QCryptographicHash::hash(rig.package, QCryptographicHash::Sha256).toHex();
    m_cloud.setReply(QStringLiteral("version/App.xml"),
                     CloudReply::raw("text/xml", versionXml("3.0", "packageSize=\"" + QByteArray::number(rig.package.size())
                                                                       + "\" packageSha256=\"" + digest + "\"")));
    m_cloud.setReply(QStringLiteral("package/App"), CloudReply::file(QByteArray(), rig.package));
    m_cloud.clearRequests();
    return rig;
}

void tst_ToolRoads::updaterDeclinedStartsTheInstall()
{
    const UpdaterRig rig = prepareUpdater();
    QVERIFY(rig.updater);
    QVERIFY(m_desk->run(rig.updater));
    const qulonglong question = m_desk->waitForWindow(QStringLiteral("^App<更新确认>( — .*)?$"));
    QVERIFY2(question, (outputOf(rig.updater) + windowNames()).constData());
    // Its cancel button, right of the confirm button.
    m_desk->click(question, 119, m_desk->geometry(question).height() - 21);
    // The installed program starts from the install, unchanged, and the updater goes.
    const QString record = rig.install + QStringLiteral("/App.record");
    QTRY_COMPARE_WITH_TIMEOUT(starts(record).size(), 1, StateWaitMs);
    QCOMPARE(QDir(starts(record).first().cwd).canonicalPath(), QDir(rig.install).canonicalPath());
    QVERIFY(starts(record).first().args.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rig.updater->process->state(), QProcess::NotRunning, StateWaitMs);
    QCOMPARE(rig.updater->process->exitCode(), 0);
    QVERIFY(m_desk->windows(QStringLiteral("^App<更新>( — .*)?$")).isEmpty());
    QVERIFY(!QFile::exists(rig.install + QStringLiteral("/Package_App")));
    QCOMPARE(readFile(rig.install + QStringLiteral("/version.xml")), versionXml("2.0"));
    QCOMPARE(readFile(rig.install + QStringLiteral("/App")), readFile(QStringLiteral(STANDIN_PROGRAM)));
    QStringList asked;
    for (const CloudRequest &request : m_cloud.requests())
        asked.append(request.path);
    QCOMPARE(asked, QStringList{QStringLiteral("version/App.xml")});
}

void tst_ToolRoads::updaterInstallsThePackage()
{
    const UpdaterRig rig = prepareUpdater();
    QVERIFY(rig.updater);
    Desktop::Program *updater = rig.updater;
    const QString install = rig.install;
    const QByteArray &newApp = rig.newApp;
    const QByteArray &newVersion = rig.newVersion;
    const QByteArray &bytes = rig.package;
    QVERIFY(m_desk->run(updater));

    // The question names both versions; confirmed, the package comes down.
    const qulonglong question = m_desk->waitForDialog(QStringLiteral("^App<更新确认>( — .*)?$"));
    QVERIFY2(question, (outputOf(updater) + windowNames()).constData());
    m_desk->key(QStringLiteral("Return"));
    const qulonglong progress = m_desk->waitForWindow(QStringLiteral("^App<更新>( — .*)?$"));
    QVERIFY2(progress, (outputOf(updater) + windowNames()).constData());
    QTRY_COMPARE_WITH_TIMEOUT(readFile(install + QStringLiteral("/Package_App")), bytes, StateWaitMs);
    // The dialog shows the whole bar and waits for its confirm button.
    const QRect frame = m_desk->geometry(progress);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_desk->grab(progress),
                              countColour(shot, QRect(14, 88, frame.width() - 28, 16), kBarBlue)
                                  > (frame.width() - 28) * 16 * 8 / 10),
                             StateWaitMs);
    QVERIFY(starts(install + QStringLiteral("/App.record")).isEmpty());
    QVERIFY(!QFile::exists(install + QStringLiteral("/Package_App.record")));
    QCOMPARE(readFile(install + QStringLiteral("/version.xml")), versionXml("2.0"));

    // Confirmed, the package runs in the install and replaces its files;
    // the updater goes a second later.
    m_desk->click(progress, frame.width() - 48, frame.height() - 24);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(install + QStringLiteral("/Package_App.record")).endsWith("end\n"), StateWaitMs);
    const QByteArray record = readFile(install + QStringLiteral("/Package_App.record"));
    QVERIFY2(record.contains("cwd " + QFile::encodeName(QDir(install).canonicalPath()) + "\n"), record.constData());
    for (const char *name : {"App", "data/table.txt", "version.xml"})
        QVERIFY2(record.contains(QByteArray("installed ") + name + "\n"), record.constData());
    QCOMPARE(readFile(install + QStringLiteral("/App")), newApp);
    QVERIFY(QFileInfo(install + QStringLiteral("/App")).isExecutable());
    QCOMPARE(readFile(install + QStringLiteral("/data/table.txt")), QByteArray("new table\n"));
    QCOMPARE(readFile(install + QStringLiteral("/version.xml")), newVersion);
    QTRY_COMPARE_WITH_TIMEOUT(updater->process->state(), QProcess::NotRunning, StateWaitMs);
    QCOMPARE(updater->process->exitCode(), 0);
    QVERIFY(starts(install + QStringLiteral("/App.record")).isEmpty());
    QStringList asked;
    for (const CloudRequest &request : m_cloud.requests())
        asked.append(request.path);
    QCOMPARE(asked, (QStringList{QStringLiteral("version/App.xml"), QStringLiteral("package/App")}));
}

void tst_ToolRoads::kestrumSendsAndReadsBack()
{
    PanelThread panel;
    panel.script().systemInfo = "VL-070RT/S1/G1/B1";
    QVERIFY(panel.listen(QHostAddress(QStringLiteral("127.0.0.97")), 12345));
    const QByteArray project = "AB" + QByteArray(6000, 'p');
    const QString projectFile = m_scratch.filePath(QStringLiteral("kestrum/project.bin"));
    QVERIFY(writeFile(projectFile, project));
    const QString recipeFile = QStringLiteral(KESTRUM_TEST_DATA "/recipe_golden.bin");

    Desktop::Program *kestrum = m_desk->prepare(QStringLiteral("Kestrum"));
    QVERIFY(m_desk->run(kestrum));
    const qulonglong window = m_desk->waitForDialog(QStringLiteral("^上下载工具$"));
    QVERIFY2(window, (outputOf(kestrum) + windowNames()).constData());
    // The network link to the panel.
    m_desk->click(window, 232, 104);
    m_desk->click(window, 400, 79);
    m_desk->key(QStringLiteral("Home"));
    m_desk->type(QStringLiteral("127.0.0.97"));
    // The project and the recipe, each from its open-file dialog; a click
    // before the dialog has gone would be lost.
    const QString projectDialog = QStringLiteral("^选择工程文件( — .*)?$");
    m_desk->click(window, 220, 212);
    m_desk->click(window, 583, 212);
    QVERIFY2(m_desk->waitForDialog(projectDialog), windowNames().constData());
    m_desk->type(projectFile);
    m_desk->key(QStringLiteral("Return"));
    QVERIFY2(m_desk->waitGone(projectDialog), windowNames().constData());
    const QString recipeDialog = QStringLiteral("^选择配方文件( — .*)?$");
    m_desk->click(window, 220, 253);
    m_desk->click(window, 583, 254);
    QVERIFY2(m_desk->waitForDialog(recipeDialog), windowNames().constData());
    m_desk->type(recipeFile);
    m_desk->key(QStringLiteral("Return"));
    QVERIFY2(m_desk->waitGone(recipeDialog), windowNames().constData());
    m_desk->click(window, 330, 424);
    // Both files arrive whole, in order; the panel's restart is confirmed.
    QTRY_COMPARE_WITH_TIMEOUT(panel.files(), (QList<QByteArray>{project, readFile(recipeFile)}), StateWaitMs);
    const QString notice = QStringLiteral("^提示( — .*)?$");
    QVERIFY2(m_desk->waitForDialog(notice), windowNames().constData());
    m_desk->key(QStringLiteral("Return"));
    QVERIFY2(m_desk->waitGone(notice), windowNames().constData());
    // The other pages are usable again.
    QTRY_VERIFY_WITH_TIMEOUT(countColour(m_desk->grab(window), QRect(24, 104, 36, 40), kUploadBlue) > 200, StateWaitMs);

    // The upload page reads both back from the panel, each through the
    // panel's password.
    panel.setPasswords(PanelPeer::layoutA("1234", ""));
    m_desk->click(window, 100, 124);
    const QList<UploadRow> rows{{"上传组态", 236, m_scratch.filePath(QStringLiteral("kestrum/back.vlr")), project, project},
                                {"上传配方", 269, m_scratch.filePath(QStringLiteral("kestrum/back.csv")),
                                 readFile(recipeFile), readFile(QStringLiteral(KESTRUM_TEST_DATA "/recipe_golden_gbk.csv"))}};
    int restarts = panel.restarts();
    for (const UploadRow &row : rows) {
        panel.setUploadData(row.held);
        m_desk->click(window, 220, row.y);
        m_desk->click(window, 583, row.y);
        const QString saveDialog = QStringLiteral("^%1( — .*)?$").arg(QString::fromUtf8(row.caption));
        QVERIFY2(m_desk->waitForDialog(saveDialog), windowNames().constData());
        m_desk->key(QStringLiteral("ctrl+a"));
        m_desk->type(row.target);
        m_desk->key(QStringLiteral("Return"));
        QVERIFY2(m_desk->waitGone(saveDialog), windowNames().constData());
        m_desk->click(window, 330, 424);
        const QString prompt = QStringLiteral("^请输入密码( — .*)?$");
        const qulonglong password = m_desk->waitForDialog(prompt);
        QVERIFY2(password, windowNames().constData());
        if (&row == &rows.first()) {
            // A wrong password keeps the prompt, which says so in red, and fetches nothing.
            m_desk->type(QStringLiteral("9999"));
            m_desk->key(QStringLiteral("Return"));
            const QRect whole(QPoint(), m_desk->geometry(password).size());
            QTRY_VERIFY_WITH_TIMEOUT(countRed(m_desk->grab(password), whole) > 20, StateWaitMs);
            QCOMPARE(m_desk->windows(prompt), QList<qulonglong>{password});
            QVERIFY(!QFile::exists(row.target));
            m_desk->key(QStringLiteral("ctrl+a"));
        }
        m_desk->type(QStringLiteral("1234"));
        m_desk->key(QStringLiteral("Return"));
        QVERIFY2(m_desk->waitForDialog(notice), windowNames().constData());
        m_desk->key(QStringLiteral("Return"));
        QVERIFY2(m_desk->waitGone(notice), windowNames().constData());
        QTRY_COMPARE_WITH_TIMEOUT(panel.restarts(), restarts + 1, StateWaitMs);
        restarts = panel.restarts();
        QTRY_COMPARE_WITH_TIMEOUT(readFile(row.target), row.expected, StateWaitMs);
    }
    Desktop::stop(kestrum);
}

void tst_ToolRoads::plcDownloadThroughPelcast()
{
    // The panel behind the tunnel: its pass-through slot with a PLC on its serial port.
    const QString sn = QStringLiteral("PLCSN1");
    const QString panelAddress = QStringLiteral("127.0.0.98");
    PassThroughPeer slot(PassThroughPeer::TunnelSlot);
    QVERIFY(slot.listen(QHostAddress(panelAddress), 7540));
    ModbusRtuSlave plc(1);
    slot.setPlcResponder([&plc](const QByteArray &bytes) { return plc.feed(bytes); });

    // The account with the panel, and its project on the server.
    World world(m_scratch.filePath(QStringLiteral("plc")));
    const QByteArray archive = world.projectArchive(7);
    QVERIFY(!archive.isEmpty());
    World::serveAccount(&m_cloud, QStringLiteral("13800000011"), QStringLiteral("pw-11"), QStringLiteral("王工"),
                        {{sn, QStringLiteral("灌装线"), 1, 1}}, {{1, QStringLiteral("车间")}});
    m_cloud.setReply(QStringLiteral("inter/configRequest"),
                     CloudReply::ok2({{"version", 1}, {"url", m_cloud.baseUrl() + QStringLiteral("dl/plc.qxz")}}));
    m_cloud.setReply(QStringLiteral("dl/plc.qxz"), CloudReply::file("attachment; filename=plc.qxz", archive));

    // Pelcast lies beside Ostrel; both reach the panel through the tunnel kit's configuration.
    Desktop::Program *ostrel = prepareOstrel();
    QVERIFY(copyProgram(QStringLiteral(OSTREL_BIN_DIR "/Pelcast"), ostrel->folder + QStringLiteral("/Pelcast")));
    QVERIFY(writeFile(ostrel->folder + QStringLiteral("/demoTunnel.cfg"),
                      "[client]\nserver=tunnel.velmora.test:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n"
                          + sn.toLatin1() + "=" + panelAddress.toLatin1() + "\n"));
    QVERIFY(m_desk->run(ostrel));
    QVERIFY(signIn(false, QStringLiteral("13800000011"), QStringLiteral("pw-11")));
    const qulonglong window = m_desk->waitForWindow(QStringLiteral("^Ostrel13800000011$"));
    QVERIFY2(window, (outputOf(ostrel) + windowNames()).constData());

    // The row's action panel, once the list has loaded (a click while it
    // loads is lost; the list may be sorted anew once more), then its PLC
    // download assistant.
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(QStringLiteral("^加载中$")).isEmpty()
                                 && countBlue(m_desk->grab(window), QRect(42, 212, 32, 32)) > 200,
                             StateWaitMs);
    const auto panelOpen = [&] {
        return countColour(m_desk->grab(window), QRect(262, 310, 30, 30), kPlcGrey) > 200;
    };
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        m_desk->click(window, 352, 230);
        open = QTest::qWaitFor(panelOpen, StateWaitMs / 3);
    }
    QVERIFY2(open, "the row's action panel did not open");
    m_desk->click(window, 277, 325);
    const qulonglong check = m_desk->waitForDialog(QStringLiteral("^上下载校验( — .*)?$"));
    QVERIFY2(check, (outputOf(ostrel) + windowNames()).constData());
    m_desk->type(QStringLiteral("updown"));
    m_desk->key(QStringLiteral("Return"));

    // The launcher starts the real Pelcast for the panel, from Ostrel's folder.
    const qulonglong pelcast = m_desk->waitForDialog(QStringLiteral("^OS-HMI Tunnel( — .*)?$"));
    QVERIFY2(pelcast, (outputOf(ostrel) + windowNames()).constData());
    QStringList asked;
    for (const CloudRequest &request : m_cloud.requests())
        asked.append(request.path);
    QVERIFY2(asked.contains(QStringLiteral("inter/configRequest")) && asked.contains(QStringLiteral("dl/plc.qxz")),
             qPrintable(asked.join(QLatin1Char(' '))));
    const QList<qint64> backends = processesOf(ostrel->folder + QStringLiteral("/Pelcast"));
    QCOMPARE(backends.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(ostrel->folder + QStringLiteral("/cursel.dat")), sn.toLatin1(), StateWaitMs);

    // Its serial channel on COM1 opens the panel's slot through the tunnel.
    m_desk->click(pelcast, 564, 230);
    m_desk->type(QStringLiteral("COM1"));
    m_desk->key(QStringLiteral("Return"));
    m_desk->click(pelcast, 390, 560);
    QTRY_COMPARE_WITH_TIMEOUT(slot.recordsOf("COM"), (QList<QByteArray>{"COM1", "PCAP#"}), StateWaitMs);

    // The PLC tool on the virtual port writes ten registers and reads them back.
    const QString port = QFileInfo(ostrel->folder).absolutePath() + QStringLiteral("/runtime/ostrel-ports/COM30");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(port), StateWaitMs);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(PLCTOOL_STANDIN), {port, QStringLiteral("1"), QStringLiteral("10")});
    QVERIFY(tool.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(tool.state(), QProcess::NotRunning, StateWaitMs);
    const QByteArray said = tool.readAll();
    QVERIFY2(tool.exitCode() == 0, said.constData());
    QCOMPARE(said.trimmed(), QByteArray("ok 10"));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(plc.reg(i), quint16(100 + 7 * i));
    QCOMPARE(plc.badFrames(), 0);
    QVERIFY(!slot.recordsOf("VL01").isEmpty());
    QVERIFY(slot.recordsOf("bad").isEmpty());

    // Closing the channel tells the panel.
    m_desk->click(pelcast, 605, 560);
    QTRY_COMPARE_WITH_TIMEOUT(slot.recordsOf("disconnect").size(), 1, StateWaitMs);

    // A second PLC download while Pelcast runs asks before it ends it; confirmed, the
    // running one is ended and a new one started for the panel.
    QVERIFY(m_desk->focus(window));
    if (!panelOpen())
        m_desk->click(window, 352, 230);
    QVERIFY(QTest::qWaitFor(panelOpen, StateWaitMs));
    m_desk->click(window, 277, 325);
    // The password was not remembered, so it is asked again.
    const qulonglong recheck = m_desk->waitForDialog(QStringLiteral("^上下载校验( — .*)?$"));
    QVERIFY2(recheck, (outputOf(ostrel) + windowNames()).constData());
    m_desk->type(QStringLiteral("updown"));
    m_desk->key(QStringLiteral("Return"));
    const qulonglong question = m_desk->waitForDialog(QStringLiteral("^提示( — .*)?$"));
    QVERIFY2(question, (outputOf(ostrel) + windowNames()).constData());
    QCOMPARE(processesOf(ostrel->folder + QStringLiteral("/Pelcast")), backends);
    m_desk->key(QStringLiteral("Return"));
    QList<qint64> again;
    QTRY_VERIFY_WITH_TIMEOUT((again = processesOf(ostrel->folder + QStringLiteral("/Pelcast"))).size() == 1
                                 && again != backends,
                             StateWaitMs);
    QVERIFY(m_desk->waitForWindow(QStringLiteral("^OS-HMI Tunnel( — .*)?$")));
    for (qint64 pid : again)
        ::kill(pid_t(pid), SIGKILL);
    Desktop::stop(ostrel);
}

QTEST_GUILESS_MAIN(tst_ToolRoads)
#include "tst_toolroads.moc"
