// The tool roads on the real programs under a real X display: the LAN
// window's remote view, the PLC download through the launcher and Pelcast,
// Kestrum's transfers to the fake panel and the updater against the local
// update server. Driven by pointer and key events only; read back from window
// names, the screen, the files the programs leave and what the peers record.

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/system/desktop.h"
#include "tests/system/world.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

static const TestSupport::Fixture fixture;

namespace {

using TestSupport::readFile;

// Where the sign-in dialog's parts lie, from its top-left corner.
const QPoint kLanChoice(233, 97);
const QPoint kUserField(183, 132);
const QPoint kPasswordField(183, 172);
const QPoint kSignInButton(203, 264);
// A LAN row's buttons (details, remote view, screens, up/download) are
// 40 pixels apart; the first row's centre line.
const int kFirstRowY = 146;
const int kDetailsX = 216;
const int kRemoteViewX = 256;
const QRgb kDetailsOrange = qRgb(0xe6, 0x7e, 0x22);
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

} // namespace

class tst_ToolRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lanRemoteViewStartsTheViewer();
    void updaterInstallsThePackage();

private:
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
        QSKIP(qPrintable(m_desk->skipReason()));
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
    const QString path = QDir::temp().filePath(QStringLiteral("ostrel-tools-%1.png").arg(name));
    if (m_desk->screenshot().save(path))
        qWarning("the screen is in %s", qPrintable(path));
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
    Desktop::Program *ostrel = m_desk->prepare(QStringLiteral("Ostrel"));
    World::writeIni(ostrel->folder + QStringLiteral("/version.ini"), {{"version", "velmora"}});
    World::writeIni(ostrel->settings + QStringLiteral("/Velmora/Ostrel.conf"),
                    {{"hostName", m_cloud.baseUrl()}, {"projectPath", ostrel->home + QStringLiteral("/projects")}});
    return ostrel;
}

bool tst_ToolRoads::signIn(bool lan, const QString &user, const QString &password)
{
    const qulonglong dialog = m_desk->waitForWindow(QStringLiteral("^登录界面$"));
    if (!dialog)
        return false;
    if (lan)
        m_desk->click(dialog, kLanChoice.x(), kLanChoice.y());
    m_desk->click(dialog, kUserField.x(), kUserField.y());
    m_desk->key(QStringLiteral("ctrl+a"));
    m_desk->type(user);
    m_desk->click(dialog, kPasswordField.x(), kPasswordField.y());
    m_desk->key(QStringLiteral("ctrl+a"));
    m_desk->type(password);
    m_desk->click(dialog, kSignInButton.x(), kSignInButton.y());
    return true;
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
    QTRY_VERIFY_WITH_TIMEOUT(
        countColour(m_desk->grab(window), QRect(kDetailsX - 8, kFirstRowY - 8, 16, 16), kDetailsOrange) > 40, 10000);

    // The row's remote view runs the viewer straight at the panel's VNC port,
    // from the viewer's own folder.
    m_desk->click(window, kRemoteViewX, kFirstRowY);
    const QString record = viewer + QStringLiteral(".record");
    QTRY_COMPARE_WITH_TIMEOUT(starts(record).size(), 1, 10000);
    const Start start = starts(record).first();
    QCOMPARE(start.args, QStringList{address + QStringLiteral(":7530")});
    QCOMPARE(QDir(start.cwd).canonicalPath(), QDir(ostrel->folder + QStringLiteral("/vnc")).canonicalPath());

    // A second remote view starts it again; the window stays.
    m_desk->click(window, kRemoteViewX, kFirstRowY);
    QTRY_COMPARE_WITH_TIMEOUT(starts(record).size(), 2, 10000);
    QCOMPARE(starts(record).last().args, QStringList{address + QStringLiteral(":7530")});
    QCOMPARE(m_desk->windows(QStringLiteral("^Ostrelopsdesk@lan$")).size(), 1);
    Desktop::stop(ostrel);
}

void tst_ToolRoads::updaterInstallsThePackage()
{
    // A stand-in install at version 2.0 in the updater's folder, beside its configuration.
    Desktop::Program *updater = m_desk->prepare(QStringLiteral("updater"));
    const QString install = updater->folder + QStringLiteral("/app");
    QVERIFY(copyProgram(QStringLiteral(STANDIN_PROGRAM), install + QStringLiteral("/App")));
    QVERIFY(writeFile(install + QStringLiteral("/version.xml"), versionXml("2.0")));
    QVERIFY(writeFile(install + QStringLiteral("/data/table.txt"), "old table\n"));
    QVERIFY(writeFile(updater->folder + QStringLiteral("/updaterConfig.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <Config appName=\"App\" localRoot=\"app\""
                      " localVersionPath=\"version.xml\" appExcutePath=\"App\" remoteHost=\""
                          + m_cloud.baseUrl().toUtf8()
                          + "\" remoteVersionPath=\"version/App.xml\" remoteUpdater=\"package/App\" mode=\"Update\"/>\n"
                            "</root>\n"));

    // Version 3.0 on the server: a new program, a new table and the version file.
    const QByteArray newApp = readFile(QStringLiteral(STANDIN_PROGRAM)) + QByteArray("\nbuild 3.0\n");
    const QByteArray newVersion = versionXml("3.0");
    const QByteArray bytes = package({{QStringLiteral("App"), newApp},
                                      {QStringLiteral("data/table.txt"), "new table\n"},
                                      {QStringLiteral("version.xml"), newVersion}});
    m_cloud.setReply(QStringLiteral("version/App.xml"),
                     CloudReply::raw("text/xml", versionXml("3.0", "packageSize=\"" + QByteArray::number(bytes.size())
                                                                       + "\" packageSha256=\""
                                                                       + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()
                                                                       + "\"")));
    m_cloud.setReply(QStringLiteral("package/App"), CloudReply::file(QByteArray(), bytes));
    m_cloud.clearRequests();
    QVERIFY(m_desk->run(updater));

    // The question names both versions; confirmed, the package comes down.
    const qulonglong question = m_desk->waitForWindow(QStringLiteral("^App<更新确认>( — .*)?$"));
    QVERIFY2(question, (outputOf(updater) + windowNames()).constData());
    m_desk->focus(question);
    m_desk->key(QStringLiteral("Return"));
    const qulonglong progress = m_desk->waitForWindow(QStringLiteral("^App<更新>( — .*)?$"));
    QVERIFY2(progress, (outputOf(updater) + windowNames()).constData());
    QTRY_COMPARE_WITH_TIMEOUT(readFile(install + QStringLiteral("/Package_App")), bytes, 15000);
    // The dialog shows the whole bar and waits for its confirm button.
    QRect frame = m_desk->geometry(progress);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_desk->grab(progress),
                              countColour(shot, QRect(14, 88, frame.width() - 28, 16), kBarBlue)
                                  > (frame.width() - 28) * 16 * 8 / 10),
                             10000);
    QVERIFY(starts(install + QStringLiteral("/App.record")).isEmpty());
    QVERIFY(!QFile::exists(install + QStringLiteral("/Package_App.record")));
    QCOMPARE(readFile(install + QStringLiteral("/version.xml")), versionXml("2.0"));

    // Confirmed, the package runs in the install and replaces its files;
    // the updater goes a second later.
    m_desk->click(progress, frame.width() - 48, frame.height() - 24);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install + QStringLiteral("/Package_App.record")), 10000);
    const QByteArray record = readFile(install + QStringLiteral("/Package_App.record"));
    QVERIFY2(record.contains("cwd " + QFile::encodeName(QDir(install).canonicalPath()) + "\n"), record.constData());
    for (const char *name : {"App", "data/table.txt", "version.xml"})
        QVERIFY2(record.contains(QByteArray("installed ") + name + "\n"), record.constData());
    QCOMPARE(readFile(install + QStringLiteral("/App")), newApp);
    QVERIFY(QFileInfo(install + QStringLiteral("/App")).isExecutable());
    QCOMPARE(readFile(install + QStringLiteral("/data/table.txt")), QByteArray("new table\n"));
    QCOMPARE(readFile(install + QStringLiteral("/version.xml")), newVersion);
    QTRY_COMPARE_WITH_TIMEOUT(updater->process->state(), QProcess::NotRunning, 10000);
    QCOMPARE(updater->process->exitCode(), 0);
    QVERIFY(starts(install + QStringLiteral("/App.record")).isEmpty());
    QStringList asked;
    for (const CloudRequest &request : m_cloud.requests())
        asked.append(request.path);
    QCOMPARE(asked, (QStringList{QStringLiteral("version/App.xml"), QStringLiteral("package/App")}));
}

QTEST_GUILESS_MAIN(tst_ToolRoads)
#include "tst_toolroads.moc"
