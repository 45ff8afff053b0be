// The project download against the loopback cloud server: both API modes,
// reuse of a current archive, bad replies and archives, the pending row
// request, the forgotten passwords, LAN mode.

#include "cloud/clientrequest.h"
#include "core/hashing.h"
#include "core/programfolder.h"
#include "project/deviceobjectmanager.h"
#include "project/objects/pomanager.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/transfer/transfertest.h"
#include "transfer/requestconfigurationoper.h"
#include "transfer/updownloaddialog.h"

#include <QApplication>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs project downloads against a loopback cloud server and checks what each leaves behind: files
// in the device's project folder, stored settings, loaded device objects and the requests the
// server saw. A test scripts the replies, mostly through serve(), queues an answer for the
// password box where the project is expected to load, and lets run() turn the event loop until the
// operator reports its end. Server, archive and program singletons are shared by the tests; init()
// resets the request log, API mode and offline flag before each one, and serial numbers of their
// own keep the tests' devices apart.
static const TestSupport::Fixture fixture;

using namespace TransferTest;

namespace {

// Counters instead of flags, so that a signal sent twice shows: the tests compare with exactly 0
// or 1.
struct Outcome
{
    int success = 0;
    int failed = 0;
    // Also the condition run() waits on; success and failed are only recorded on the way.
    int finished = 0;
    // Stays empty unless failed() arrived.
    QString failedText;
};

// Runs one project download to its end.
Outcome run(const QString &sn, int flags = 3, int stallMs = -1)
{
    // The operator has no parent and run() does not delete it, so nothing here may touch the
    // pointer once the wait is over. That is why the failure text is copied inside the failed
    // slot.
    auto *oper = new RequestConfigurationOper(sn, flags, nullptr);
    // The default -1 leaves the operator its own stall timeout; only a positive value replaces it.
    // failures() passes 500.
    if (stallMs > 0)
        oper->setStallTimeout(stallMs);
    Outcome outcome;
    // Bounds the connections below. The lambdas write to the local outcome by reference; context
    // is declared after it and dies first, which cuts the connections, so a late signal cannot
    // write into a frame that has gone.
    QObject context;
    QObject::connect(oper, &BusinessOperator::success, &context, [&] { ++outcome.success; });
    QObject::connect(oper, &BusinessOperator::failed, &context, [&, oper] {
        ++outcome.failed;
        outcome.failedText = oper->failedMessage();
    });
    QObject::connect(oper, &BusinessOperator::finished, &context, [&] { ++outcome.finished; });
    oper->start();
    // Giving up after 20 s only warns. The outcome is returned as it stands then, and the caller's
    // comparison of the counts has to tell the failure.
    if (!QTest::qWaitFor([&] { return outcome.finished > 0; }, 20000))
        qWarning() << "the project download did not end";
    // Another 50 ms of event loop, so that a second success, failed or finished would still be
    // counted before the outcome is handed back.
    QTest::qWait(50);
    return outcome;
}

} // namespace

class TestRequestConfigurationOper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void archiveStaysInTheFolder_data();
    void archiveStaysInTheFolder();
    void mode2DownloadsAndLoads();
    void mode2ReusesACurrentArchive();
    void failures_data();
    void failures();
    void mode3Digest_data();
    void mode3Digest();
    void pendingUpDownloadEndsAsFailure();
    void newUnpackForgetsPasswords();
    void lanMode();
    void verifyShowsTheFailure();
    void openOneAfterTheOther();

private:
    // Asks the program's own manager instead of spelling the path, so the tests hold no second
    // copy of the rule that turns a serial number into a folder.
    QString folder(const QString &sn) const
    {
        return OstrelConfigureManager::instance()->configurationProjectPath(sn);
    }
    void serve(const QString &sn, const QJsonObject &data, const QByteArray &archive);

    // Root given to signIn(). failures() also looks here for a file that climbed out of the
    // unpack.
    QTemporaryDir m_root;
    // Holds the archives the tests build, apart from m_root, so that building one leaves nothing
    // in the tree under test.
    QTemporaryDir m_scratch;
    CloudServer m_server;
    QByteArray m_archive;
    // Counted up by failures() and mode3Digest(), so each data row gets a device no earlier row
    // has touched. In a full run the nine failure rows take VLF1 to VLF9 and the digest rows go on
    // with VLM10 to VLM13.
    int m_serial = 0;
};

void TestRequestConfigurationOper::initTestCase()
{
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    signIn(m_root.path());
    // Built once and served by most tests; the check behind it matters because an empty archive
    // would let every later test fail far from the cause.
    m_archive = projectArchive(m_scratch.path());
    QVERIFY(!m_archive.isEmpty());
}

void TestRequestConfigurationOper::init()
{
    m_server.clearRequests();
    // Mode 2 is the starting point. mode3Digest() switches to 3 and does not switch back, so
    // without this line the tests after it would ask the other address.
    OstrelConfigureManager::instance()->setApiMode(2);
    // lanMode() turns offline mode on and resets it at its end, but a failed check leaves that
    // function early; this line covers that case.
    ApplicationConfigManager::instance()->setOfflineMode(false);
}

// Scripts the project request and the archive download for the API mode in force at the time of
// the call, so the mode has to be set first. In mode 3 the data goes out as an ok3 reply under
// getxdata, otherwise as an ok2 reply under configRequest; the archive has the same address in
// both. The replies are not tied to sn, which only tells the reader whose project is meant.
void TestRequestConfigurationOper::serve(const QString &sn, const QJsonObject &data, const QByteArray &archive)
{
    Q_UNUSED(sn)
    const bool mode3 = OstrelConfigureManager::instance()->apiMode() == 3;
    const QString path = mode3 ? QStringLiteral("stateless/devices/getxdata") : QStringLiteral("inter/configRequest");
    m_server.setReply(path, mode3 ? CloudReply::ok3(data) : CloudReply::ok2(data));
    // The attachment name differs from "<sn>.qxz" on purpose for the checks: an archive found
    // under the serial number cannot have taken its name from the server.
    m_server.setReply("dl/project.qxz", CloudReply::file("attachment; filename=project.qxz", archive));
}

void TestRequestConfigurationOper::archiveStaysInTheFolder_data()
{
    QTest::addColumn<QString>("sn");
    QTest::newRow("plain") << "VL1000";
    // Joined to the folder as it is, this would name a file one level above it.
    QTest::newRow("parent") << "../VL1000";
    QTest::newRow("only dots") << "..";
    QTest::newRow("slashes") << "a/b/c";
    // A backslash is an ordinary character in a Unix file name but a separator on Windows; the
    // test refuses it in the name on either.
    QTest::newRow("backslashes") << "a\\..\\b";
}

void TestRequestConfigurationOper::archiveStaysInTheFolder()
{
    // Whatever the serial number holds, "<sn>.qxz" names one file inside the
    // device's project folder.
    QFETCH(QString, sn);
    // Only constructed, never started: the path is settled before any request is made.
    RequestConfigurationOper probe(sn, 1, nullptr);
    const QFileInfo archive(probe.downLoadFilePath());
    // The "/x" gives the folder a last component for absolutePath() to drop, so both sides pass
    // through the same normalisation and compare as plain directories.
    QCOMPARE(archive.absolutePath(), QFileInfo(folder(sn) + "/x").absolutePath());
    QVERIFY(archive.fileName().endsWith(".qxz"));
    QVERIFY(!archive.fileName().contains('/'));
    QVERIFY(!archive.fileName().contains('\\'));
    QVERIFY(archive.fileName() != "..qxz");
    // ".qxz" alone is four characters, so at least one must be left in front of it whatever was
    // taken out of the serial number.
    QVERIFY(archive.fileName().size() > 4);
}

void TestRequestConfigurationOper::mode2DownloadsAndLoads()
{
    const QString sn = QStringLiteral("VL1001");
    // The token in the query serves the last check of this test, which searches the captured log
    // for it.
    serve(sn, {{"version", 3}, {"url", m_server.baseUrl() + "dl/project.qxz?token=very-secret-token"}}, m_archive);
    TestSupport::LogCapture log;
    TestSupport::ModalAnswerer answers;
    QStringList titles;
    // Answers one password box and notes its title; the comparison of titles below then shows that
    // exactly one box came up.
    answerPassword(answers, "secret", &titles);
    const Outcome outcome = run(sn);
    QVERIFY(answers.wait());
    QCOMPARE(outcome.success, 1);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outcome.finished, 1);
    QVERIFY(DeviceObjectManager::instance()->getDeviceObject(sn));
    QCOMPARE(titles, QStringList{"云组态校验"});

    // The request named the device; the archive, its backup and the database are there.
    QCOMPARE(m_server.requests().first().path, QStringLiteral("inter/configRequest"));
    QCOMPARE(m_server.requests().first().fields.value("sn"), sn);
    QCOMPARE(readAll(folder(sn) + "/VL1001.qxz"), m_archive);
    QCOMPARE(readAll(folder(sn) + "/VL1001.qxz_bk"), m_archive);
    QVERIFY(QFileInfo(folder(sn) + "/remote.dat").isFile());
    QVERIFY(QFileInfo(folder(sn) + "/pic/logo.png").isFile());

    ApplicationConfigManager *config = ApplicationConfigManager::instance();
    // The group is state of the shared singleton. It must be cleared again below, or later reads
    // by other code would look under this serial number.
    config->setGroup(sn);
    // A missing value would convert to 0, so 3 shows that the server's version was really stored.
    QCOMPARE(config->getData("configurationVersion", true).toDouble(), 3.0);
    // 4294967295 is the largest 32-bit unsigned value and does not fit an int, hence toUInt().
    QCOMPARE(config->getData("configurationVerifyResult", true).toUInt(), 4294967295u);
    config->clearGroup();
    QSettings version(ProgramFolder::filePath("version.ini"), QSettings::IniFormat);
    // An absent key would give 0, so -1 can only come from a value written during the run.
    QCOMPARE(version.value("/language/VL1001").toInt(), -1);
    // The address's query never reaches the log.
    QVERIFY(!log.lines().join('\n').contains("very-secret-token"));
}

void TestRequestConfigurationOper::mode2ReusesACurrentArchive()
{
    // Flags 1: a loaded, unchanged device object is handed out without a new check.
    const QString sn = QStringLiteral("VL1002");
    serve(sn, {{"version", 7}, {"url", m_server.baseUrl() + "dl/project.qxz"}}, m_archive);
    // Counts archive requests since init() cleared the log. The count is cumulative, so the
    // expectations below climb 1, 2, 3 and stay put where an archive is reused.
    auto downloads = [this] {
        int n = 0;
        for (const CloudRequest &r : m_server.requests())
            n += r.path == QLatin1String("dl/project.qxz");
        return n;
    };
    {
        // The block ends the answerer before the next run, which must get by without a password
        // box.
        TestSupport::ModalAnswerer answers;
        answerPassword(answers, "secret");
        QCOMPARE(run(sn, 1).success, 1);
        QVERIFY(answers.wait());
    }
    QCOMPARE(downloads(), 1);
    // Same version, archive present, database loaded and unchanged: no download, no unpack.
    const QDateTime unpacked = QFileInfo(folder(sn) + "/remote.dat").lastModified();
    // Longer than one second, so that a rewritten database would show a new time even on a file
    // system that keeps whole seconds.
    QTest::qWait(1100);
    QCOMPARE(run(sn, 1).success, 1);
    QCOMPARE(downloads(), 1);
    QCOMPARE(QFileInfo(folder(sn) + "/remote.dat").lastModified(), unpacked);

    // The archive deleted by the user: fetched again although the versions match.
    QVERIFY(QFile::remove(folder(sn) + "/VL1002.qxz"));
    {
        TestSupport::ModalAnswerer answers;
        // The fetched archive is unpacked and loaded anew, so the password is asked for again
        // although the device object had been loaded before.
        answerPassword(answers, "secret");
        QCOMPARE(run(sn, 1).success, 1);
        QVERIFY(answers.wait());
    }
    QCOMPARE(downloads(), 2);

    // A missing version counts as -1: downloaded, then -1 recorded and reused.
    serve(sn, {{"url", m_server.baseUrl() + "dl/project.qxz"}}, m_archive);
    {
        TestSupport::LogCapture log;
        TestSupport::ModalAnswerer answers;
        answerPassword(answers, "secret");
        QCOMPARE(run(sn, 1).success, 1);
        QVERIFY(answers.wait());
        QVERIFY(log.contains("RequestConfigurationOper::startDownLoad: The recevied version is invalid"));
    }
    QCOMPARE(downloads(), 3);
    // The reply still carries no version. It counts as -1 again, equals the -1 recorded by the run
    // before, and the archive on disk is reused.
    QCOMPARE(run(sn, 1).success, 1);
    QCOMPARE(downloads(), 3);
}

void TestRequestConfigurationOper::failures_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<int>("download"); // 0 none expected, 1 served
    QTest::addColumn<QString>("kind");

    // The %1 stands for the server's port, which failures() fills in for the rows that use this
    // address.
    const QString url = QStringLiteral("http://127.0.0.1:%1/dl/project.qxz");
    QTest::newRow("no url") << QJsonObject{{"version", 1}} << 0 << "";
    QTest::newRow("file url") << QJsonObject{{"version", 1}, {"url", "file:///etc/passwd"}} << 0 << "";
    QTest::newRow("ftp url") << QJsonObject{{"version", 1}, {"url", "ftp://127.0.0.1/x.qxz"}} << 0 << "";
    // toString() of a JSON number is empty, so failures() leaves this value alone and the server
    // sends the bare number.
    QTest::newRow("url not text") << QJsonObject{{"version", 1}, {"url", 5}} << 0 << "";
    // The data stays empty because the kind "fail" makes failures() script an error reply instead
    // of it.
    QTest::newRow("project request fails") << QJsonObject() << 0 << "fail";
    QTest::newRow("cut download") << QJsonObject{{"version", 1}, {"url", url}} << 1 << "cut";
    QTest::newRow("stalled download") << QJsonObject{{"version", 1}, {"url", url}} << 1 << "stall";
    QTest::newRow("hostile archive") << QJsonObject{{"version", 1}, {"url", url}} << 1 << "hostile";
    QTest::newRow("not a zip") << QJsonObject{{"version", 1}, {"url", url}} << 1 << "garbage";
}

void TestRequestConfigurationOper::failures()
{
    QFETCH(QJsonObject, data);
    QFETCH(int, download);
    QFETCH(QString, kind);
    const QString sn = QStringLiteral("VLF%1").arg(++m_serial);
    if (data.contains("url") && data.value("url").toString().contains("%1"))
        data.insert("url", data.value("url").toString().arg(m_server.port()));

    // An earlier project stays as it was.
    QVERIFY(QDir().mkpath(folder(sn)));
    // A witness in the device's folder: the listing at the end must show this file and nothing
    // else.
    QFile previous(folder(sn) + "/keep.txt");
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("previous");
    previous.close();

    if (kind == "fail")
        m_server.setReply("inter/configRequest", CloudReply::fail2("no such device"));
    else
        m_server.setReply("inter/configRequest", CloudReply::ok2(data));
    // The sound archive is the base. "cut" and "stall" change only how it is delivered, "hostile"
    // and "garbage" replace the bytes and let the transfer itself complete.
    CloudReply file = CloudReply::file("attachment; filename=project.qxz", m_archive);
    if (kind == "cut")
        file.dropHalfway = true;
    if (kind == "stall")
        file.stallHalfway = true;
    // One ordinary entry ahead of one that climbs out of the folder. The listing below shows that
    // not even the ordinary remote.dat may stay when the archive is refused.
    if (kind == "hostile")
        file = CloudReply::file("attachment; filename=project.qxz",
                                ZipTools::bytes({{"remote.dat", "x"}, {"../../escape.txt", "x"}}, m_scratch.filePath("h.zip")));
    if (kind == "garbage")
        file = CloudReply::file("attachment; filename=project.qxz", QByteArray(5000, 'g'));
    m_server.setReply("dl/project.qxz", file);

    // The stall row needs the short timeout: with the operator's own 30 s, run() would give up
    // after 20 s, before the watchdog could report.
    const Outcome outcome = run(sn, 3, 500);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.success, 0);
    QCOMPARE(outcome.finished, 1);
    QVERIFY(!DeviceObjectManager::instance()->getDeviceObject(sn));
    // For the refused addresses 0 shows that no request went out; for the bad transfers 1 shows
    // that the download was not tried a second time.
    int downloads = 0;
    for (const CloudRequest &r : m_server.requests())
        downloads += r.path == QLatin1String("dl/project.qxz");
    QCOMPARE(downloads, download);
    // No archive is kept, the folder holds what it held.
    QCOMPARE(QDir(folder(sn)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
    QVERIFY(!QFileInfo::exists(m_root.filePath("escape.txt")));
    if (kind == "stall") {
        QCOMPARE(outcome.failedText, QStringLiteral("组态文件下载超时"));
        // The run above shortened the watchdog; a download waits 30 s for new bytes.
        RequestConfigurationOper fresh(sn, 3);
        QCOMPARE(fresh.stallTimeout(), 30000);
    }
}

void TestRequestConfigurationOper::mode3Digest_data()
{
    QTest::addColumn<QString>("digest"); // "good", "upper", "wrong", "zero"
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("matching digest") << "good" << true;
    QTest::newRow("upper-case digest") << "upper" << true;
    QTest::newRow("wrong digest") << "wrong" << false;
    QTest::newRow("no project file") << "zero" << false;
}

void TestRequestConfigurationOper::mode3Digest()
{
    QFETCH(QString, digest);
    QFETCH(bool, succeeds);
    // Has to come before serve(), which picks address and reply form by the mode.
    OstrelConfigureManager::instance()->setApiMode(3);
    const QString sn = QStringLiteral("VLM%1").arg(++m_serial);
    const QString scratch = m_scratch.filePath("a.qxz");
    QFile::remove(scratch);
    QFile f(scratch);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(m_archive);
    f.close();
    // The digest is taken from a file because md5FileHex() works on a path; the scratch file holds
    // exactly the bytes that will be served.
    const QString md5 = md5FileHex(scratch);
    QJsonObject data{{"device_xdata_url", m_server.baseUrl() + "dl/project.qxz"}};
    // Four forms of the digest field: the true digest, the same in capitals, 32 letters that have
    // the length of an MD5 text but do not match, and the number 0 in place of a text.
    if (digest == "good")
        data.insert("device_xdata_file_md5", md5);
    else if (digest == "upper")
        data.insert("device_xdata_file_md5", md5.toUpper());
    else if (digest == "wrong")
        data.insert("device_xdata_file_md5", QString(32, 'a'));
    else
        data.insert("device_xdata_file_md5", 0);
    serve(sn, data, m_archive);

    TestSupport::ModalAnswerer answers;
    // A password answer is queued only where the project loads; a refused download ends before the
    // check that would ask.
    if (succeeds)
        answerPassword(answers, "secret");
    const Outcome outcome = run(sn);
    QVERIFY(answers.wait());
    QCOMPARE(outcome.success, succeeds ? 1 : 0);
    QCOMPARE(outcome.failed, succeeds ? 0 : 1);
    QCOMPARE(m_server.requests().first().path, QStringLiteral("stateless/devices/getxdata"));
    QCOMPARE(m_server.requests().first().query.value("device_sn"), sn);
    int downloads = 0;
    for (const CloudRequest &r : m_server.requests())
        downloads += r.path == QLatin1String("dl/project.qxz");
    // The number 0 ends the operator before any transfer, while a wrong digest can only be found
    // once the archive has arrived, so that row still counts one download.
    QCOMPARE(downloads, digest == "zero" ? 0 : 1);
    QCOMPARE(QFileInfo::exists(folder(sn) + "/" + sn + ".qxz"), succeeds);
    // The scripted reply is unchanged and no new password answer is queued, so this second run
    // succeeds only by reusing what the first one left.
    if (digest == "good") {
        // The backup copy matches: the next open reuses it.
        m_server.clearRequests();
        QCOMPARE(run(sn, 1).success, 1);
        for (const CloudRequest &r : m_server.requests())
            QVERIFY(r.path != QLatin1String("dl/project.qxz"));
    }
}

void TestRequestConfigurationOper::pendingUpDownloadEndsAsFailure()
{
    const QString sn = QStringLiteral("VL1003");
    serve(sn, {{"version", 1}, {"url", m_server.baseUrl() + "dl/project.qxz"}},
          projectArchive(m_scratch.path(), QStringLiteral("1.0.0")));
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    // Set before the run, which finds the device waiting for its up/download dialog and ends as
    // failed instead of handing out an object.
    manager->setUpDownloadMode(sn, true);
    QSignalSpy requested(manager, &DeviceObjectManager::upDownloadRequested);
    // As the program connects it: the request opens the device's up/download dialog.
    QObject context;
    // Bound to the local context, so the dialog is no longer opened for later tests once this one
    // returns.
    connect(manager, &DeviceObjectManager::upDownloadRequested, &context, [](const QString &s) { UpDownloadDialog::open(s); });
    const Outcome outcome = run(sn);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first().first().toString(), sn);
    // The run uses the request up; the device does not stay in up/download mode.
    QVERIFY(!manager->isUpDownloadMode(sn));
    Widget *dialog = Widget::findWidgetByTag(sn, "UpDownloadDialog");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    dialog->close();
}

void TestRequestConfigurationOper::newUnpackForgetsPasswords()
{
    const QString sn = QStringLiteral("VL1004");
    serve(sn, {{"version", 2}, {"url", m_server.baseUrl() + "dl/project.qxz"}}, m_archive);
    ApplicationConfigManager *config = ApplicationConfigManager::instance();
    config->setGroup(sn);
    // Written with the last argument true and false alike, and read back both ways at the end, so
    // that neither route can still yield an old password.
    config->setData("YunPassword", "remembered", true);
    config->setData("UpdownPassword", "remembered", true);
    config->setData("YunPassword", "old", false);
    config->setData("UpdownPassword", "old", false);
    config->clearGroup();

    TestSupport::ModalAnswerer answers;
    QStringList titles;
    // The remembered password is gone: the check asks.
    answerPassword(answers, "secret", &titles);
    QCOMPARE(run(sn).success, 1);
    QVERIFY(answers.wait());
    QCOMPARE(titles.size(), 1);
    config->setGroup(sn);
    // isValid() is stricter than an empty text: a key set to "" would still be valid, so these
    // checks ask for the value to be gone.
    QVERIFY(!config->getData("YunPassword", true).isValid());
    QVERIFY(!config->getData("UpdownPassword", true).isValid());
    QVERIFY(!config->getData("YunPassword", false).isValid());
    QVERIFY(!config->getData("UpdownPassword", false).isValid());
    config->clearGroup();
}

void TestRequestConfigurationOper::lanMode()
{
    ApplicationConfigManager::instance()->setOfflineMode(true);
    // On the LAN the address takes the place of the serial number, for the folder as well as for
    // the device object.
    const QString ip = QStringLiteral("127.0.0.63");
    // The device check lets the configured start address through.
    fixture.writeProgramIni("version.ini", {{"startaddress", ip}});
    QVERIFY(QDir().mkpath(folder(ip)));
    // Put by hand where a LAN fetch leaves its result, since the operator downloads nothing itself
    // in this mode.
    QFile tmp(folder(ip) + "/tmp.qxz");
    QVERIFY(tmp.open(QIODevice::WriteOnly));
    tmp.write(m_archive);
    tmp.close();

    RequestConfigurationOper probe(ip, 3, nullptr);
    // The file name is fixed in LAN mode instead of being made from the serial number.
    QCOMPARE(probe.downLoadFilePath(), folder(ip) + "/tmp.qxz");
    TestSupport::ModalAnswerer answers;
    answerPassword(answers, "secret");
    const Outcome outcome = run(ip);
    QVERIFY(answers.wait());
    QCOMPARE(outcome.success, 1);
    QVERIFY(DeviceObjectManager::instance()->getDeviceObject(ip));
    QVERIFY(QFileInfo(folder(ip) + "/remote.dat").isFile());
    // Nothing went to the cloud's download address.
    for (const CloudRequest &r : m_server.requests())
        QVERIFY(r.path != QLatin1String("dl/project.qxz"));

    // No fetched archive: the unpack fails, and so does the operator.
    const QString other = QStringLiteral("127.0.0.64");
    // Moves the start address along, so that the device check passes for this address too and the
    // failure comes from the absent archive.
    fixture.writeProgramIni("version.ini", {{"startaddress", other}});
    const Outcome missing = run(other);
    QCOMPARE(missing.failed, 1);
    QCOMPARE(missing.success, 0);
    ApplicationConfigManager::instance()->setOfflineMode(false);
    // The program folder is shared by the tests; an empty ini takes the start address out again.
    fixture.writeProgramIni("version.ini", {});
}

void TestRequestConfigurationOper::verifyShowsTheFailure()
{
    const QString sn = QStringLiteral("VL1005");
    // A reply without an address is enough to make the operator fail before any download.
    m_server.setReply("inter/configRequest", CloudReply::ok2({{"version", 1}}));
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    QObject parent;
    int succeeded = 0;
    // The QPointer turns null when the operator is deleted. Its parent is still alive at the end
    // of the test, so a null pointer there means the operator went by itself.
    QPointer<RequestConfigurationOper> oper = RequestConfigurationOper::verify(sn, &parent, [&] { ++succeeded; });
    QVERIFY(oper);
    QCOMPARE(oper->parent(), &parent);
    QVERIFY(answers.wait());
    QCOMPARE(box->text, QStringLiteral("任务失败"));
    QCOMPARE(succeeded, 0);
    QTRY_VERIFY(oper.isNull());
}

void TestRequestConfigurationOper::openOneAfterTheOther()
{
    // Devices open in turn; a failure ends the chain.
    m_server.setHandler("inter/configRequest", [this](const CloudRequest &request) {
        // Replies depend on the device: the second is refused and the others are served, so the
        // third would open if it were ever asked for.
        if (request.fields.value("sn") == QLatin1String("VLC2"))
            return CloudReply::fail2("unknown device");
        return CloudReply::ok2({{"version", 4}, {"url", m_server.baseUrl() + "dl/project.qxz"}});
    });
    m_server.setReply("dl/project.qxz", CloudReply::file("attachment; filename=project.qxz", m_archive));
    TestSupport::ModalAnswerer answers;
    // One answer is enough, as only VLC1 gets as far as the password check.
    answerPassword(answers, "secret");
    QStringList opened;
    openCloudConfigurations({"VLC1", "VLC2", "VLC3"}, [&](const QString &sn) { opened << sn; });
    QVERIFY(answers.wait());
    QTRY_COMPARE(opened, QStringList{"VLC1"});
    // Waits until the second device has been asked for. Without this the missing third request
    // below would prove nothing, because the chain might simply not have got there yet.
    QTRY_VERIFY(QTest::qWaitFor([&] {
        for (const CloudRequest &r : m_server.requests()) {
            if (r.fields.value("sn") == QLatin1String("VLC2"))
                return true;
        }
        return false;
    }, 5000));
    // Leaves a wrongly continued chain half a second to send its third request.
    QTest::qWait(500);
    for (const CloudRequest &r : m_server.requests())
        QVERIFY(r.fields.value("sn") != QLatin1String("VLC3"));
    QCOMPARE(opened, QStringList{"VLC1"});
    // Replaces the handler that serves projects by one that refuses every device.
    m_server.setHandler("inter/configRequest", [](const CloudRequest &) { return CloudReply::fail2("unscripted"); });
}

QTEST_MAIN(TestRequestConfigurationOper)
#include "tst_requestconfigurationoper.moc"
