// The update roads that need the user, run in-process on the controller and
// its worker thread against the local update server: the question answered
// by a timer, the package downloaded and verified, and the confirm button
// starting either the package stand-in (which changes the install) or, after
// any failure, the installed application with the install unchanged.

#include "apps/updater/clientrequest.h"
#include "apps/updater/controller.h"
#include "apps/updater/updateprocess.h"
#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"
#include "tests/support/requiredtools.h"
#include "tests/updater/updatertesthelpers.h"
#include "tests/widgets/kit/plaindrawing.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/plaintext.h"
#include "widgets/kit/progressdialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

#include <unistd.h>

// The data tables below carry whole replies in their columns, and QTest::addColumn and QFETCH need
// a declared metatype for that. The macro specialises a Qt template, so it has to stay outside the
// namespaces.
Q_DECLARE_METATYPE(CloudReply)

using namespace Updater;
using namespace UpdaterTest;

namespace {
// Constructed during static initialisation, before QTEST_MAIN creates the application object.
const TestSupport::Fixture fixture;

// Files below folder this process holds open, named or unnamed ("#123 (deleted)").
QStringList openFilesBelow(const QString &folder)
{
    QStringList files;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The kernel reports resolved paths, so the folder has to be resolved too or a symlinked
    // temporary directory would match nothing. The closing slash keeps a sibling such as "app2"
    // from counting as below "app". The folder must exist: canonicalPath() is empty otherwise and
    // the prefix shrinks to "/".
    const QString root = QDir(folder).canonicalPath() + QLatin1Char('/');
    // System lets through descriptors that are not regular files. Sockets and pipes have targets
    // such as "socket:[123]", which the prefix test below drops.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink() does not terminate the target, so its return value is the length to take. A
        // descriptor closed since the listing gives -1, then an empty name, which cannot match the
        // prefix.
        const ssize_t size = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        const QString name = size > 0 ? QFile::decodeName(QByteArray(target, int(size))) : QString();
        if (name.startsWith(root))
            files << name;
    }
    return files;
}
} // namespace

// A typical test sets the server's replies, arms the question's answer with answerQuestion(),
// calls startRun() and then spins the event loop until the confirm button is ready or the
// controller reports finished. The outcome is read from three places: the dialog's widgets, the
// files in prog/app and the records of started programs. The server and the package bytes are
// shared by the tests; init() makes a new install folder for each function and data row.
class tst_UpdateProcess : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta-object. initTestCase() runs once, init() and
    // cleanup() run around each test function and each of its data rows, and a slot ending in
    // _data fills the table for the function of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void confirmedUpdateStartsThePackage();
    void failedDownloadStartsTheInstalledApplication_data();
    void failedDownloadStartsTheInstalledApplication();
    void asksBeforeItDownloads_data();
    void asksBeforeItDownloads();
    void packageWithoutDigestOverVerifiedTls();
    void packageReadToTheCloseNeedsASizeOrDigest_data();
    void packageReadToTheCloseNeedsASizeOrDigest();
    void closedDialogStillStartsTheDownloadedPackage();
    void formatSize_data();
    void formatSize();
    void progressText_data();
    void progressText();
    void missingVersionRequestEndsTheRun();
    void hostileVersionReplyStartsTheInstalledApplication_data();
    void hostileVersionReplyStartsTheInstalledApplication();
    void malformedLocalVersionIsUnknown();
    void serverTextsShowAsPlainText();
    void longVersionIsCut();
    void serverControlCharactersAreReplaced();
    void longServerTextKeepsTheDialogOnScreen_data();
    void longServerTextKeepsTheDialogOnScreen();
    void unsizedPackageStopsAtTheCeiling_data();
    void unsizedPackageStopsAtTheCeiling();

private:
    // Lays out prog/ (config, app/App, app/version.xml) and starts a run.
    void startRun(const QByteArray &config, const QByteArray &localVersion = versionXml("2.0"));
    // Answers the next question box; the text and title land in m_question.
    void answerQuestion(bool confirm);
    // Without a name this is the application folder itself, the form the snapshots and the working
    // folder check use.
    QString app(const QString &name = QString()) const { return m_base->filePath("prog/app/" + name); }
    QList<Start> startsOf(const QString &program) const
    {
        return UpdaterTest::starts(m_base->filePath("records/" + program + ".record"));
    }
    // Looked up by object name on each call. A renamed button gives a null pointer here, which the
    // tests dereference without a check.
    QPushButton *confirmButton() const { return m_controller->dialog()->findChild<QPushButton *>("pushButtonConfirm"); }
    QLabel *dialogLabel() const { return m_controller->dialog()->findChild<QLabel *>("labelStatus"); }
    // The whole status text (the label shows it in lines of its width).
    QString dialogText() const { return PlainText::text(dialogLabel()); }
    // Takes the progress bar by type, so a second bar in the dialog would make the result
    // ambiguous.
    int dialogValue() const { return m_controller->dialog()->findChild<QProgressBar *>()->value(); }

    CloudServer m_server;
    QByteArray m_package; // the package stand-in's bytes
    // Declared before the controller, so that at destruction the controller goes first and the
    // folder it works in is removed after it.
    QScopedPointer<QTemporaryDir> m_base;
    QScopedPointer<Controller> m_controller;
    // Filled by the answerer while the box is still open. Empty after init(), which is how a test
    // can tell that no question was answered.
    QString m_question;
    QString m_questionTitle;
    Qt::TextFormat m_questionFormat = Qt::AutoText;
    QString m_questionDrawn; // empty when the question draws as plain text
    // Handed to the process by startRun(), so a test that wants another ceiling has to set it
    // before that call.
    qint64 m_packageCeiling = UpdateProcess::kPackageCeiling;
    std::unique_ptr<TestSupport::ModalAnswerer> m_answers; // the question's answer
};

void tst_UpdateProcess::initTestCase()
{
    QVERIFY(m_server.listen());
    // Read once and used in two ways: as the body the server sends and as the value the downloaded
    // file is compared with.
    m_package = readFile(QStringLiteral(STANDIN_PROGRAM));
    QVERIFY(!m_package.isEmpty());
}

// Runs before each data row, so no row sees the install folder, start records or question of the
// row before it.
void tst_UpdateProcess::init()
{
    m_base.reset(new QTemporaryDir);
    QVERIFY(m_base->isValid());
    QVERIFY(QDir(m_base->path()).mkpath("records"));
    qputenv("STANDIN_RECORD_DIR", QFile::encodeName(m_base->filePath("records")));
    m_server.clearRequests();
    m_question.clear();
    m_questionTitle.clear();
    m_questionFormat = Qt::AutoText;
    // An empty string means "draws as plain text", so the starting value must be something else,
    // or a test whose question did not appear would pass that comparison.
    m_questionDrawn = QStringLiteral("not asked");
    // unsizedPackageStopsAtTheCeiling() lowers this, and the test object lives on for the
    // following tests.
    m_packageCeiling = UpdateProcess::kPackageCeiling;
}

// Also runs after a failed check, when a run may still be under way. The controller goes first,
// while the answerer and the server's connections still exist.
void tst_UpdateProcess::cleanup()
{
    m_controller.reset();
    m_answers.reset();
    m_server.closeAll();
}

// Replies, the question's answer and m_packageCeiling must be in place before this call. Callers
// attach their finished spy after it returns, so they rely on the signal coming later from the
// event loop and not from inside start(). The QVERIFYs here leave this function only, not the
// calling test.
void tst_UpdateProcess::startRun(const QByteArray &config, const QByteArray &localVersion)
{
    // mkpath() also succeeds when the folder exists, so a test may put files into prog/app before
    // the run.
    QVERIFY(QDir(m_base->path()).mkpath("prog/app"));
    QVERIFY(writeFile(m_base->filePath("prog/updaterConfig.xml"), config));
    // The installed application is the same program as the package, under another name. Which of
    // the two was started therefore shows in the record's name.
    QVERIFY(copyProgram(QStringLiteral(STANDIN_PROGRAM), app("App")));
    // A null array means no version file at all, while an empty one that is not null would still
    // write an empty file. The default argument gives version 2.0.
    if (!localVersion.isNull())
        QVERIFY(writeFile(app("version.xml"), localVersion));
    m_controller.reset(new Controller(nullptr));
    // The folder and the ceiling have to be set before start() is emitted, since the run works
    // from them.
    m_controller->process()->setProgramFolder(m_base->filePath("prog"));
    m_controller->process()->setPackageCeiling(m_packageCeiling);
    emit m_controller->start();
}

// Only arms the answer; the box appears later, while the test spins the event loop. The answerer
// is kept in a member because it has to outlive this function.
void tst_UpdateProcess::answerQuestion(bool confirm)
{
    m_answers = std::make_unique<TestSupport::ModalAnswerer>();
    m_answers->expect(
        [this, confirm](QWidget *w) {
            // The static_cast relies on the second lambda, which accepts nothing but a MessageBox.
            // Text, format, drawing and title are taken before the box is accepted or closed,
            // while its widgets are still there to ask.
            auto *box = static_cast<MessageBox *>(w);
            m_question = box->text();
            auto *message = box->findChild<QLabel *>("labelMessage");
            m_questionFormat = message->textFormat();
            m_questionDrawn = PlainDrawing::differs(message, message->text());
            m_questionTitle = box->windowTitle();
            if (confirm)
                box->accept();
            else
                box->close(); // the window's own close control declines
        },
        [](QWidget *w) { return qobject_cast<MessageBox *>(w) != nullptr; });
}

// The full successful road: local 2.0 against remote 3.0 brings the question, accepting it brings
// the download, and the confirm click starts the package, which writes installed.txt. The checks
// are made in two stages, before and after the click, to show that downloading alone changes
// nothing but the package file.
void tst_UpdateProcess::confirmedUpdateStartsThePackage()
{
    const QByteArray extra = "packageSize=\"" + QByteArray::number(m_package.size()) + "\" packageSha256=\""
        + sha256Hex(m_package) + "\"";
    m_server.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("3.0", extra)));
    m_server.setReply("package/App", CloudReply::file(QByteArray(), m_package));
    answerQuestion(true);
    startRun(configXml(m_server.baseUrl()));
    QSignalSpy finished(m_controller.data(), &Controller::finished);

    // This wait covers the version request, the question and the download. It spins the event
    // loop, which is what lets the armed answer reach the box.
    QTRY_VERIFY_WITH_TIMEOUT(confirmButton()->isVisible() && confirmButton()->isEnabled(), 20000);
    QCOMPARE(m_question, QStringLiteral("当前软件版本：2.0\r\n目标软件版本：3.0\r\n"));
    QCOMPARE(m_questionTitle, QStringLiteral("App<更新确认>"));
    QCOMPARE(m_controller->dialog()->windowTitle(), QStringLiteral("App<更新>"));
    QCOMPARE(dialogText(), QStringLiteral("更新程序下载完成，点击确认启动更新程序"));
    QCOMPARE(dialogValue(), 100);
    QVERIFY(!m_controller->dialog()->findChild<QPushButton *>("pushButtonCancel")->isVisible());

    // Downloaded and verified, not yet started: the install is as it was.
    QCOMPARE(readFile(app("Package_App")), m_package);
    // The server sends bare bytes, so the updater itself must have set the execute permission;
    // without it the package could not be started.
    QVERIFY(QFileInfo(app("Package_App")).isExecutable());
    QVERIFY(!QFile::exists(app("installed.txt")));
    QVERIFY(finished.isEmpty());

    // The package must start in the application folder, but by giving the child its working folder
    // and not by changing the updater's own. The comparison after the click checks the second
    // half, the recorded cwd the first.
    const QString ownFolder = QDir::currentPath();
    confirmButton()->click();
    // Disabled as soon as the click is handled, so a second click cannot start the package twice.
    QVERIFY(!confirmButton()->isEnabled());
    QCOMPARE(QDir::currentPath(), ownFolder);
    QVERIFY(finished.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(startsOf("Package_App").size(), 1, 5000);
    QCOMPARE(QDir(startsOf("Package_App").first().cwd).canonicalPath(), QDir(app()).canonicalPath());
    // The package is a separate process and writes at its own pace, so its effects are polled for
    // and not read straight after finished.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(app("installed.txt")), QByteArray("installed by Package_App\n"), 5000);
    // A run ends in one program or the other: the package is not followed by the installed
    // application.
    QVERIFY(startsOf("App").isEmpty());
    QVERIFY(!m_controller->dialog()->isVisible());
}

// Each row spoils one thing about the package or its description. The reason column is a part of
// the dialog's text, and the fetched column says whether a request for package/App should reach
// the server.
void tst_UpdateProcess::failedDownloadStartsTheInstalledApplication_data()
{
    QTest::addColumn<QByteArray>("versionAttributes");
    QTest::addColumn<CloudReply>("package");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("fetched"); // whether the package was asked for

    const QByteArray size = QByteArray::number(m_package.size());
    const QByteArray digest = "packageSha256=\"" + sha256Hex(m_package) + "\"";
    const CloudReply whole = CloudReply::file(QByteArray(), m_package);
    CloudReply drop = whole;
    drop.dropHalfway = true;
    CloudReply missing = CloudReply::raw("text/html", "<html>gone</html>");
    missing.status = 404;

    // No size is given, so the digest comparison alone has to refuse this package.
    QTest::newRow("wrong digest") << QByteArray("packageSha256=\"" + sha256Hex("another package") + "\"") << whole
                                  << "更新包校验失败" << true;
    // The version file promises 100 bytes more than the server sends. The reply itself ends
    // normally, so the fault shows only when the received size is compared with the promised one.
    QTest::newRow("short package")
        << QByteArray(digest + " packageSize=\"" + QByteArray::number(m_package.size() + 100) + "\"") << whole
        << "更新包大小不符" << true;
    // Here the promise is 100 bytes too small. The reply is refused for running past the expected
    // size, with a different message from the short case, although its digest would match.
    QTest::newRow("longer than its size")
        << QByteArray(digest + " packageSize=\"" + QByteArray::number(m_package.size() - 100) + "\"") << whole
        << "回复超出预定大小" << true;
    QTest::newRow("server stops mid-package") << QByteArray(digest + " packageSize=\"" + size + "\"") << drop << ""
                                              << true;
    // The digest is that of an empty body and so matches what arrives; the separate check for an
    // empty package has to refuse it.
    QTest::newRow("empty package") << QByteArray("packageSha256=\"" + sha256Hex(QByteArray()) + "\"")
                                   << CloudReply::file(QByteArray(), QByteArray()) << "更新包为空" << true;
    QTest::newRow("404 package") << digest << missing << "" << true;
    // Neither a digest nor an encrypted connection vouches for the package, so the run refuses
    // before asking for it. packageWithoutDigestOverVerifiedTls() is the counterpart that
    // succeeds.
    QTest::newRow("plain http without digest") << QByteArray() << whole << "不经未加密的连接" << false;
}

void tst_UpdateProcess::failedDownloadStartsTheInstalledApplication()
{
    QFETCH(QByteArray, versionAttributes);
    QFETCH(CloudReply, package);
    QFETCH(QString, reason);
    QFETCH(bool, fetched);
    m_server.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("3.0", versionAttributes)));
    m_server.setReply("package/App", package);
    // startRun() creates this folder too, but the older package has to lie there before the run
    // starts.
    QVERIFY(QDir(m_base->path()).mkpath("prog/app"));
    // An older package in the folder is never taken for the new one.
    QVERIFY(writeFile(app("Package_App"), "older package"));
    answerQuestion(true);
    startRun(configXml(m_server.baseUrl()));
    // Holds the application, its version file and the older package. Equality later means that the
    // old package was not replaced and that no partial download was left beside it.
    const auto before = snapshot(app());
    QSignalSpy finished(m_controller.data(), &Controller::finished);

    QTRY_VERIFY_WITH_TIMEOUT(confirmButton()->isVisible() && confirmButton()->isEnabled(), 20000);
    QVERIFY2(dialogText().startsWith(QStringLiteral("更新程序下载失败：")), qPrintable(dialogText()));
    QVERIFY2(dialogText().contains(reason), qPrintable(dialogText()));
    // The bar goes back to zero, even for rows in which part of the package had arrived.
    QCOMPARE(dialogValue(), 0);
    QCOMPARE(snapshot(app()), before);
    // The server's request log shows whether the refusal came before or after the download, which
    // the dialog's text alone would not prove.
    bool asked = false;
    for (const CloudRequest &request : m_server.requests())
        asked = asked || request.path == QLatin1String("package/App");
    QCOMPARE(asked, fetched);

    // After a failure the same button starts the installed application. The older Package_App must
    // not run in its place, which the empty record below confirms.
    confirmButton()->click();
    QVERIFY(finished.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(startsOf("App").size(), 1, 5000);
    QVERIFY(startsOf("Package_App").isEmpty());
    QCOMPARE(snapshot(app()), before);
}

// The question is expected whenever there is something to do: a repair of equal versions, a step
// back to an older version, and an install whose version cannot be told. The strings are compared
// whole, including the line ends.
void tst_UpdateProcess::asksBeforeItDownloads_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("localVersion"); // null: no local version file
    QTest::addColumn<QByteArray>("remoteVersion");
    QTest::addColumn<QString>("question");
    // Local and remote are both 2.0, so the version comparison gives no reason to act; the repair
    // mode alone brings the question, with a text of its own.
    QTest::newRow("repair with equal versions") << QByteArray("mode=\"Repair\"") << versionXml("2.0") << QByteArray("2.0")
                                                << "开始修复软件，当前版本：2.0";
    QTest::newRow("remote older than local") << QByteArray("mode=\"Update\"") << versionXml("2.0") << QByteArray("1.0")
                                             << "当前软件版本：2.0\r\n目标软件版本：1.0\r\n";
    // The null array makes startRun() leave version.xml out, and the local version is then shown
    // as 未知 (unknown).
    QTest::newRow("no local version file") << QByteArray("mode=\"0\"") << QByteArray() << QByteArray("2.0")
                                           << "当前软件版本：未知\r\n目标软件版本：2.0\r\n";
    // A mode that names no key leaves the default.
    QTest::newRow("misspelt mode updates") << QByteArray("mode=\"Repiar\"") << versionXml("2.0") << QByteArray("3.0")
                                           << "当前软件版本：2.0\r\n目标软件版本：3.0\r\n";
}

void tst_UpdateProcess::asksBeforeItDownloads()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, localVersion);
    QFETCH(QByteArray, remoteVersion);
    QFETCH(QString, question);
    m_server.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml(remoteVersion)));
    // Declines through the window's close control, so the run ends without a confirm click.
    answerQuestion(false);
    startRun(configXml(m_server.baseUrl(), mode), localVersion);
    QSignalSpy finished(m_controller.data(), &Controller::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_question, question);
    // Declined: the installed application, nothing downloaded, no window left.
    QTRY_COMPARE_WITH_TIMEOUT(startsOf("App").size(), 1, 5000);
    // The single request is the one for the version file; a second would mean the package was
    // fetched in spite of the refusal.
    QCOMPARE(m_server.requestCount(), 1);
    QVERIFY(!m_controller->dialog()->isVisible());
    QCOMPARE(m_controller->process()->failedMessage(), QStringLiteral("取消操作"));
}

// With no digest in the version file, the package is accepted because it comes over a connection
// whose certificate was verified. The same missing digest over plain http is refused in the failed
// download table.
void tst_UpdateProcess::packageWithoutDigestOverVerifiedTls()
{
    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    if (!CloudServer::makeCertificate(certDir.path(), &certificate, &key))
        OSTREL_MISSING_TOOL("openssl could not make a test certificate");
    CloudServer tls;
    QVERIFY(tls.listenTls(certificate, key));
    tls.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("3.0")));
    tls.setReply("package/App", CloudReply::file(QByteArray(), m_package));
    // This run trusts the test certificate; verification itself stays on.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    // The default configuration is process-wide and is taken up by requests created later, so it
    // has to be changed before startRun(). The test certificate is added to the existing
    // authorities and does not replace them.
    QSslConfiguration trusting = saved;
    trusting.setCaCertificates(saved.caCertificates() << certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);

    answerQuestion(true);
    startRun(configXml(tls.baseUrl()));
    QSignalSpy finished(m_controller.data(), &Controller::finished);
    QTRY_VERIFY_WITH_TIMEOUT(confirmButton()->isVisible() && confirmButton()->isEnabled(), 20000);
    // By now both requests are done, so the former configuration can come back before the
    // remaining checks.
    QSslConfiguration::setDefaultConfiguration(saved);
    QCOMPARE(dialogText(), QStringLiteral("更新程序下载完成，点击确认启动更新程序"));
    confirmButton()->click();
    QVERIFY(finished.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(startsOf("Package_App").size(), 1, 5000);
    tls.closeAll();
}

// The reply has neither a Content-Length nor chunks, so its end is just the connection closing.
// The first row gives nothing to check the length against and must fail; the second gives the size
// and must succeed.
void tst_UpdateProcess::packageReadToTheCloseNeedsASizeOrDigest_data()
{
    QTest::addColumn<QByteArray>("versionAttributes");
    QTest::addColumn<QString>("text"); // the dialog's last text
    QTest::newRow("neither size nor digest")
        << QByteArray() << QStringLiteral("更新程序下载失败：回复没有标明结尾（没有Content-Length，也不分块），"
                                          "中断的连接与完整的回复无从区分");
    // The size check then tells a cut package from a whole one.
    QTest::newRow("size given") << QByteArray("packageSize=\"" + QByteArray::number(m_package.size()) + "\"")
                                << QStringLiteral("更新程序下载完成，点击确认启动更新程序");
}

void tst_UpdateProcess::packageReadToTheCloseNeedsASizeOrDigest()
{
    QFETCH(QByteArray, versionAttributes);
    QFETCH(QString, text);
    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    if (!CloudServer::makeCertificate(certDir.path(), &certificate, &key))
        OSTREL_MISSING_TOOL("openssl could not make a test certificate");
    // Must be alive before startRun() and stay so for the whole run, hence a named object and not
    // a temporary.
    const TrustedCertificate trusted(certificate);
    CloudServer tls;
    QVERIFY(tls.listenTls(certificate, key));
    tls.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("3.0", versionAttributes)));
    // The package's last byte as the generated part, so the length can be hidden.
    CloudReply unmarked = CloudReply::file(QByteArray(), m_package.left(m_package.size() - 1));
    unmarked.fillBytes = 1;
    unmarked.fillByte = m_package.back();
    unmarked.hideLength = true;
    tls.setReply("package/App", unmarked);

    answerQuestion(true);
    startRun(configXml(tls.baseUrl()));
    const auto before = snapshot(app());
    QTRY_VERIFY_WITH_TIMEOUT(confirmButton()->isVisible() && confirmButton()->isEnabled(), 20000);
    QCOMPARE(dialogText(), text);
    // The expected text chooses the branch: a refusal must leave the folder and the bar untouched,
    // a success must leave the whole package.
    if (text.startsWith(QStringLiteral("更新程序下载失败："))) {
        QCOMPARE(snapshot(app()), before);
        QCOMPARE(dialogValue(), 0);
    } else {
        QCOMPARE(readFile(app("Package_App")), m_package);
    }
    tls.closeAll();
}

// Closing the progress dialog after agreeing to the update does not cancel it. With no button left
// to click, the package starts by itself once the download is complete.
void tst_UpdateProcess::closedDialogStillStartsTheDownloadedPackage()
{
    m_server.setReply("version/App.xml",
                      CloudReply::raw("text/xml", versionXml("3.0", "packageSha256=\"" + sha256Hex(m_package) + "\"")));
    CloudReply slow = CloudReply::file(QByteArray(), m_package);
    // The delay keeps the package reply pending long enough for the dialog to be seen and closed
    // before the download ends.
    slow.delayMs = 700;
    m_server.setReply("package/App", slow);
    answerQuestion(true);
    startRun(configXml(m_server.baseUrl()));
    QSignalSpy finished(m_controller.data(), &Controller::finished);
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->dialog()->isVisible(), 10000);
    m_controller->dialog()->close();
    // Nothing clicks the confirm button here, so finished has to come from the run itself.
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(startsOf("Package_App").size(), 1, 5000);
    QVERIFY(startsOf("App").isEmpty());
}

// Units step by 1024, with at most one decimal, cut and not rounded, and a zero decimal left out:
// 1536 / 1024 gives 1.5KB, 1024 gives 1KB.
void tst_UpdateProcess::formatSize_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << quint64(0) << "0B";
    QTest::newRow("1023") << quint64(1023) << "1023B";
    QTest::newRow("1024") << quint64(1024) << "1KB";
    QTest::newRow("1536") << quint64(1536) << "1.5KB";
    // 1048575 / 1024 is 1023.999. Rounding would show 1024KB, a value that belongs to the next
    // unit; cutting gives 1023.9KB.
    QTest::newRow("1048575 truncates") << quint64(1048575) << "1023.9KB";
    QTest::newRow("1048576") << quint64(1048576) << "1MB";
    QTest::newRow("1073741824") << quint64(1073741824) << "1GB";
    // 5637144576 is exactly 5.25 times 1073741824, so the second decimal is dropped and 5.2
    // remains.
    QTest::newRow("5.25 GB") << quint64(5637144576ULL) << "5.2GB";
}

void tst_UpdateProcess::formatSize()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(UpdateProcess::formatSize(bytes), text);
}

void tst_UpdateProcess::progressText_data()
{
    QTest::addColumn<quint64>("received");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("fraction"); // negative: no progress value
    QTest::newRow("known total") << quint64(1536) << quint64(3072) << "正在下载更新包：1.5KB/3KB" << 0.5;
    // The largest quint64 stands for a total that is not known. It must not be shown as a size or
    // divided by, so the text holds the received amount alone and no progress value is sent.
    QTest::newRow("unknown total") << quint64(2048) << std::numeric_limits<quint64>::max() << "正在下载更新包：2KB"
                                   << -1.0;
    // A zero total is treated like an unknown one, which also avoids dividing by zero.
    QTest::newRow("zero total") << quint64(100) << quint64(0) << "正在下载更新包：100B" << -1.0;
}

void tst_UpdateProcess::progressText()
{
    QFETCH(quint64, received);
    QFETCH(quint64, total);
    QFETCH(QString, text);
    QFETCH(double, fraction);
    UpdateProcess process;
    // The object lives on the stack, so it must not delete itself when its work ends.
    process.setAutoDelete(false);
    QSignalSpy message(&process, &BusinessOperator::message);
    QSignalSpy progress(&process, &BusinessOperator::progress);
    // Called by name, so the argument types have to match the slot's signature, and a renamed slot
    // makes the call return false. Object and caller share a thread, so the slot runs at once and
    // the spies are filled when the call returns.
    QVERIFY(QMetaObject::invokeMethod(&process, "onPackageProgress", Q_ARG(qulonglong, received),
                                      Q_ARG(qulonglong, total)));
    QCOMPARE(message.count(), 1);
    QCOMPARE(message.first().first().toString(), text);
    if (fraction < 0) {
        QCOMPARE(progress.count(), 0);
    } else {
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.first().first().toDouble(), fraction);
    }
}

// Drives the process directly, without a controller. onReceivedVersionFile() is called before the
// event loop has turned, so no version request exists yet, and the run has to end as a failure and
// not touch the null pointer.
void tst_UpdateProcess::missingVersionRequestEndsTheRun()
{
    UpdateProcess process;
    process.setAutoDelete(false);
    QSignalSpy ended(&process, &BusinessOperator::afterFinished);
    QVERIFY(process.start());
    // Has to be announced before the call that logs it. Qt Test also fails the test if this
    // message does not come.
    QTest::ignoreMessage(QtWarningMsg, "UpdateProcess::onReceivedVersionFile: versionFileRequest is nullptr");
    process.onReceivedVersionFile();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!process.isSuccess());
    QVERIFY(process.failedMessage().startsWith(QStringLiteral("摘要文件拉取失败：")));
    QCOMPARE(process.state(), int(BusinessOperator::Finished));
    // The work step that was due does not start a second run.
    QTest::qWait(50);
    QCOMPARE(ended.count(), 1);
}

// Four version replies that would tie up a simple reader: two are stopped by the size bound of
// 1048576 bytes, one by the request's deadline and one by the parser's nesting limit. Each must
// end with its own message.
void tst_UpdateProcess::hostileVersionReplyStartsTheInstalledApplication_data()
{
    QTest::addColumn<CloudReply>("reply");
    QTest::addColumn<QString>("failure");
    CloudReply endless;
    endless.contentType = "text/xml";
    endless.endless = true;
    CloudReply huge;
    huge.contentType = "text/xml";
    // 2 to the 40th is 1 TiB. The cast comes before the shift because the result does not fit an
    // int.
    huge.fillBytes = qint64(1) << 40;
    // 100000 bytes at 10 per 200 ms would take 10000 steps, about 2000 seconds. The body is well
    // within the size bound, so only a deadline for the request as a whole can end it; data keeps
    // arriving, so a limit on silence would not.
    CloudReply trickle = CloudReply::raw("text/xml", QByteArray(100000, ' '));
    trickle.dripMs = 200;
    trickle.dripBytes = 10;
    // 350 KB, within the size bound.
    const QByteArray nested = "<root>" + QByteArray("<a>").repeated(50000) + QByteArray("</a>").repeated(50000) + "</root>";
    QTest::newRow("never stops sending") << endless << "摘要文件拉取失败：回复超出预定大小：1048576字节";
    QTest::newRow("announces 1 TiB") << huge << "摘要文件拉取失败：回复超出预定大小：1048576字节";
    QTest::newRow("trickles without end") << trickle << "摘要文件拉取失败：请求超时！";
    QTest::newRow("nested 50000 levels") << CloudReply::raw("text/xml", nested)
                                         << "摘要文件格式错误：XmlTool::readObjects: elements nested deeper than 256 levels";
}

void tst_UpdateProcess::hostileVersionReplyStartsTheInstalledApplication()
{
    QFETCH(CloudReply, reply);
    QFETCH(QString, failure);
    m_server.setReply("version/App.xml", reply);
    // The server's counter runs on across tests, so the bound at the end applies to the
    // difference.
    const qint64 filledBefore = m_server.filledBytes();
    startRun(configXml(m_server.baseUrl()));
    QSignalSpy finished(m_controller.data(), &Controller::finished);
    // The trickle lasts until the request's overall deadline.
    QVERIFY(finished.wait(60000));
    QCOMPARE(m_controller->process()->failedMessage(), failure);
    QTRY_COMPARE_WITH_TIMEOUT(startsOf("App").size(), 1, 5000);
    QVERIFY(m_question.isEmpty());
    QVERIFY(!m_controller->dialog()->isVisible());
    // One request means the failed version file was neither asked for again nor followed by a
    // request for the package.
    QCOMPARE(m_server.requestCount(), 1);
    m_server.closeAll();
    // The connections are closed first so that the count stands still. The bound is far above the
    // 1 MiB limit to leave room for data buffered on the way, yet tiny beside the 1 TiB announced.
    QVERIFY(m_server.filledBytes() - filledBefore < 64 * 1024 * 1024);
}

void tst_UpdateProcess::malformedLocalVersionIsUnknown()
{
    m_server.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("3.0")));
    answerQuestion(false);
    // A complete record, then a fault: the file as a whole is unusable.
    startRun(configXml(m_server.baseUrl()), "<root><VersionInfo version=\"2.0\"/><VersionInfo");
    QSignalSpy finished(m_controller.data(), &Controller::finished);
    QVERIFY(finished.wait(10000));
    // The 2.0 read before the fault must not be used; the local version counts as unknown, just as
    // when the file is absent.
    QCOMPARE(m_question, QStringLiteral("当前软件版本：未知\r\n目标软件版本：3.0\r\n"));
}


// A version and a redirect's Location with markup show as the text they are.
void tst_UpdateProcess::serverTextsShowAsPlainText()
{
    // Escaped because it goes into an XML attribute. The parser turns it back into <b
    // style="color:green">3.0</b>, which a label that detects rich text would draw as a green
    // number.
    const QByteArray version = "&lt;b style=&quot;color:green&quot;&gt;3.0&lt;/b&gt;";
    m_server.setReply("version/App.xml",
                      CloudReply::raw("text/xml", versionXml(version, "packageSha256=\"" + sha256Hex(m_package) + "\"")));
    const QByteArray markup = "<h1 style=\"color:green\">Up to date</h1>";
    CloudReply moved = CloudReply::raw("text/html", "<html>moved</html>");
    // The redirect is not followed: it counts as a failed download, and its Location goes into the
    // failure text, which brings the server's markup into the dialog.
    moved.status = 302;
    moved.headers.append({"Location", markup});
    m_server.setReply("package/App", moved);
    answerQuestion(true);
    startRun(configXml(m_server.baseUrl()));
    QTRY_VERIFY_WITH_TIMEOUT(confirmButton()->isVisible() && confirmButton()->isEnabled(), 20000);
    QVERIFY2(m_question.contains(QStringLiteral("<b style=\"color:green\">3.0</b>")), qPrintable(m_question));
    QCOMPARE(m_questionFormat, Qt::PlainText);
    QVERIFY2(dialogText().endsWith(QStringLiteral("Location：") + QString::fromLatin1(markup)), qPrintable(dialogText()));
    QCOMPARE(m_controller->dialog()->findChild<QLabel *>("labelStatus")->textFormat(), Qt::PlainText);
    // Both draw the markup's characters.
    QCOMPARE(m_questionDrawn, QString());
    // Asks the label itself and not dialogText(), since the label holds the text broken into
    // lines. The tag's first characters must be in it unescaped.
    QVERIFY2(dialogLabel()->text().contains(QStringLiteral("<h1")), qPrintable(dialogLabel()->text()));
    QCOMPARE(PlainDrawing::differs(dialogLabel(), dialogLabel()->text()), QString());
}

// A version of the server's goes into the question cut, never inside a
// character of two UTF-16 units; the comparison still takes it whole.
void tst_UpdateProcess::longVersionIsCut()
{
    // One unit short of the limit, so the two-unit character after it straddles the limit. Were
    // the limit 200, the 199 nines would fill units 0 to 198 and the character units 199 and 200;
    // a plain cut at 200 would keep half of it. The whole character must go instead.
    const QString cut(ClientRequest::kServerTextMostSize - 1, QLatin1Char('9'));
    const QString version = cut + QStringLiteral("\U0001F600") + QString(100, QLatin1Char('9'));
    m_server.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml(version.toUtf8())));
    answerQuestion(false);
    // The local version equals the part of the remote one that is kept. Comparing the cut texts
    // would find them equal, so the question appears because the full texts differ.
    startRun(configXml(m_server.baseUrl()), versionXml(cut.toUtf8()));
    QSignalSpy finished(m_controller.data(), &Controller::finished);
    QVERIFY(finished.wait(10000));
    // The local version fits the limit and is shown without an ellipsis; the remote one ends in
    // U+2026 to mark the cut.
    QCOMPARE(m_question, QStringLiteral("当前软件版本：") + cut + QStringLiteral("\r\n目标软件版本：") + cut
                             + QChar(0x2026) + QStringLiteral("\r\n"));
}

// A redirect's Location with a terminal's colour sequence and a bell: the
// failure text and every log line hold none of them.
void tst_UpdateProcess::serverControlCharactersAreReplaced()
{
    m_server.setReply("version/App.xml",
                      CloudReply::raw("text/xml", versionXml("3.0", "packageSha256=\"" + sha256Hex(m_package) + "\"")));
    CloudReply moved = CloudReply::raw("text/html", "<html>moved</html>");
    moved.status = 302;
    // Four control characters: two escapes, a bell and the byte 0x9b, which is a control in the
    // range above ASCII. Each becomes one replacement character, while the printable rest such as
    // "[31m" stays.
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("\x1b[31mred\x1b[0m\a/next\x9b")));
    m_server.setReply("package/App", moved);
    // Created before the run so that its log lines are caught from the first one.
    TestSupport::LogCapture log;
    answerQuestion(true);
    startRun(configXml(m_server.baseUrl()));
    QTRY_VERIFY_WITH_TIMEOUT(confirmButton()->isVisible() && confirmButton()->isEnabled(), 20000);
    const QString r(QChar::ReplacementCharacter);
    QVERIFY2(dialogText().endsWith(QStringLiteral("Location：") + r + "[31mred" + r + "[0m" + r + "/next" + r),
             qPrintable(dialogText()));
    QVERIFY(!PlainDrawing::hasControls(dialogText()));
    QVERIFY(!PlainDrawing::hasControls(dialogLabel()->text()));
    // Without this the loop would pass just as well if the server's text had not been logged at
    // all. One line has to carry the printable part.
    bool logged = false;
    for (const QString &line : log.lines()) {
        // Percent-encoded for the failure message, so that a control character found there can be
        // read and does not act on the terminal.
        QVERIFY2(!PlainDrawing::hasControls(line), qPrintable(line.toUtf8().toPercentEncoding(" :/[]<>")));
        logged = logged || line.contains(QStringLiteral("[31mred"));
    }
    QVERIFY2(logged, qPrintable(log.lines().join('\n')));
}

// However long a server's text, the progress dialog stays on the screen and
// its confirm button answers a click and Return.
void tst_UpdateProcess::longServerTextKeepsTheDialogOnScreen_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("byReturn");
    // A run of 60000 characters offers word wrapping no place to break, the case in which a label
    // would ask for a very wide window.
    QTest::newRow("without blanks") << QByteArray(60000, 'x') << true;
    QByteArray words;
    // Numbered words up to the same length, the case in which wrapping works but could make the
    // dialog very tall. The last blank is trimmed because white space at the end of a header value
    // is not part of it.
    for (int i = 0; words.size() < 60000; ++i)
        words += "word" + QByteArray::number(i) + ' ';
    QTest::newRow("with blanks") << words.trimmed() << false;
}

void tst_UpdateProcess::longServerTextKeepsTheDialogOnScreen()
{
    QFETCH(QByteArray, location);
    QFETCH(bool, byReturn);
    m_server.setReply("version/App.xml",
                      CloudReply::raw("text/xml", versionXml("3.0", "packageSha256=\"" + sha256Hex(m_package) + "\"")));
    CloudReply moved = CloudReply::raw("text/html", "<html>moved</html>");
    moved.status = 302;
    moved.headers.append({"Location", location});
    m_server.setReply("package/App", moved);
    answerQuestion(true);
    startRun(configXml(m_server.baseUrl()));
    QSignalSpy finished(m_controller.data(), &Controller::finished);
    QTRY_VERIFY_WITH_TIMEOUT(confirmButton()->isVisible() && confirmButton()->isEnabled(), 20000);
    ProgressDialog *dialog = m_controller->dialog();
    // The text is cut at the limit for server texts and marked with an ellipsis, so the dialog
    // does not have to hold the 60000 characters.
    QVERIFY2(dialogText().endsWith(QString::fromLatin1(location.left(ClientRequest::kServerTextMostSize)) + QChar(0x2026)),
             qPrintable(dialogText()));
    // A new text only posts a layout request. Delivering it now makes the geometry read below the
    // one that belongs to this text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect area = dialog->screen()->availableGeometry();
    QVERIFY2(dialog->frameGeometry().width() <= area.width(), qPrintable(QString::number(dialog->frameGeometry().width())));
    QCOMPARE(PlainDrawing::offScreen(dialog, confirmButton()), QString());
    // What the label may have no room for must be found whole in its tool tip.
    QCOMPARE(PlainDrawing::toolTipShows(dialogLabel()->toolTip()), dialogText());
    // Return goes to the dialog and not to the button, so this row also shows that the dialog
    // passes the key on to its confirm button.
    if (byReturn)
        QTest::keyClick(dialog, Qt::Key_Return);
    else
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(startsOf("App").size(), 1, 5000);
}

// A package without a size in the version file is held to a ceiling, whether the server hides how
// much will come or announces it. The message names the 16KB that the test function sets.
void tst_UpdateProcess::unsizedPackageStopsAtTheCeiling_data()
{
    QTest::addColumn<QByteArray>("versionAttributes");
    QTest::addColumn<CloudReply>("package");
    QTest::addColumn<QString>("text"); // the dialog's last text

    const QString refused = QStringLiteral("更新程序下载失败：版本文件没有给出更新包大小，更新包超过上限16KB，已停止下载");
    const QByteArray digest = "packageSha256=\"" + sha256Hex(m_package) + "\"";
    CloudReply endless = CloudReply::file(QByteArray(), QByteArray());
    endless.endless = true;
    QTest::newRow("streamed without a length") << digest << endless << refused;
    CloudReply announced = CloudReply::file(QByteArray(), QByteArray());
    // 8 MiB against a ceiling of 16 KiB, with the digest given, so size is what the refusal rests
    // on.
    announced.fillBytes = 8 * 1024 * 1024;
    QTest::newRow("announced past the ceiling") << digest << announced << refused;
    // The ceiling is for a package of no given size only.
    QTest::newRow("size given past the ceiling")
        << QByteArray(digest + " packageSize=\"" + QByteArray::number(m_package.size()) + "\"")
        << CloudReply::file(QByteArray(), m_package) << QStringLiteral("更新程序下载完成，点击确认启动更新程序");
}

void tst_UpdateProcess::unsizedPackageStopsAtTheCeiling()
{
    QFETCH(QByteArray, versionAttributes);
    QFETCH(CloudReply, package);
    QFETCH(QString, text);
    // The row with a given size proves something only if the real package is larger than the
    // lowered ceiling.
    QVERIFY(m_package.size() > 16 * 1024);
    // Before startRun(), which passes it to the process; init() restores the usual value for the
    // next row.
    m_packageCeiling = 16 * 1024;
    m_server.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("3.0", versionAttributes)));
    m_server.setReply("package/App", package);
    answerQuestion(true);
    startRun(configXml(m_server.baseUrl()));
    const auto before = snapshot(app());
    QTRY_VERIFY_WITH_TIMEOUT(confirmButton()->isVisible() && confirmButton()->isEnabled(), 20000);
    QCOMPARE(dialogText(), text);
    if (text.startsWith(QStringLiteral("更新程序下载失败："))) {
        // Nothing of the package stays, named or unnamed.
        QCOMPARE(snapshot(app()), before);
        // A file without a name does not show in the snapshot but still takes up disk space while
        // a descriptor is open, so the process's own descriptors are checked as well.
        QCOMPARE(openFilesBelow(app()), QStringList());
    } else {
        QCOMPARE(readFile(app("Package_App")), m_package);
    }
}

// Creates the application object and runs the slots. The .moc file below is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_UpdateProcess)
#include "tst_updateprocess.moc"
