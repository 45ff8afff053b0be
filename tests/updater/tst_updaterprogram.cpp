// The real updater program, copied into a temporary program folder beside
// its "updaterConfig.xml" and started from another working directory: every
// run that needs no answer from the user starts the installed stand-in (or,
// without a usable configuration, nothing) and the program quits about a
// second after it started a program.

#include "tests/support/cloudserver.h"
#include "tests/support/requiredtools.h"
#include "tests/updater/updatertesthelpers.h"
#include "tests/widgets/kit/plaindrawing.h"
#include "tests/widgets/kit/xserver.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

Q_DECLARE_METATYPE(CloudReply)

using namespace UpdaterTest;

class tst_UpdaterProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runsToTheEnd_data();
    void runsToTheEnd();
    void selfSignedServerCountsAsUnreachable();
    void serverControlCharactersNeverReachTheTerminal();
    void twoUpdatersAtOnce();
    void endedMidDownloadLeavesNoPartialPackage();

private:
    // What is left of one run. The defaults describe a program that did not start: the exit code
    // -1 fails a comparison with 0.
    struct Run
    {
        int exitCode = -1;
        bool crashed = false;
        // Milliseconds since the epoch, so that it can be compared with the start time noted by
        // another process.
        qint64 endedAt = 0;
        QString log;
    };
    // Lays out base/prog (updater, config, app/App, app/version.xml).
    void layOut(const QString &base, const QByteArray &config);
    Run runUpdater(const QString &base, const QStringList &arguments = QStringList());

    // Listens from initTestCase() on and is used by several tests, so replies and recorded
    // requests carry over until they are replaced or cleared.
    CloudServer m_server;
};

void tst_UpdaterProgram::initTestCase()
{
    // When initTestCase() fails, Qt Test runs none of the tests, so a program that was not built
    // is reported once, here.
    QVERIFY(QFile::exists(QStringLiteral(UPDATER_PROGRAM)));
    QVERIFY(QFile::exists(QStringLiteral(STANDIN_PROGRAM)));
    QVERIFY(m_server.listen());
}

void tst_UpdaterProgram::layOut(const QString &base, const QByteArray &config)
{
    const QDir dir(base);
    for (const char *sub : {"prog/app", "records", "wd", "config", "runtime", "tmp"})
        QVERIFY(dir.mkpath(QLatin1String(sub)));
    // A runtime directory has to be open to its owner alone; Qt warns about other permissions, and
    // that would end up in the log.
    QFile::setPermissions(dir.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(copyProgram(QStringLiteral(UPDATER_PROGRAM), dir.filePath("prog/updater")));
    QVERIFY(copyProgram(QStringLiteral(STANDIN_PROGRAM), dir.filePath("prog/app/App")));
    // The installed version is 2.0: a reply with 2.0 means nothing to do, one with 3.0 offers an
    // update.
    QVERIFY(writeFile(dir.filePath("prog/app/version.xml"), versionXml("2.0")));
    // A null array means no file at all, which is a different case from a file with unusable
    // content.
    if (!config.isNull())
        QVERIFY(writeFile(dir.filePath("prog/updaterConfig.xml"), config));
}

// Starts the updater, serves its requests until it ends or 20 s have passed, and collects the
// result. It does not check anything itself, so the caller has to look at the returned values.
tst_UpdaterProgram::Run tst_UpdaterProgram::runUpdater(const QString &base, const QStringList &arguments)
{
    const QDir dir(base);
    QProcess process;
    // Starts from the full environment, so library paths and the like stay, and replaces just what
    // must not point to the user's own folders or display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("STANDIN_RECORD_DIR", dir.filePath("records"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    // A temporary folder of its own lets the tests see afterwards whether the program left
    // something in it.
    env.insert("TMPDIR", dir.filePath("tmp"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.filePath("wd"));
    // Standard error is merged in, because the messages looked for may go to either channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    Run run;
    process.start(dir.filePath("prog/updater"), arguments);
    if (!process.waitForStarted(5000))
        return run;
    // The server runs on this thread's loop while the updater works.
    QElapsedTimer timer;
    timer.start();
    // Both waits are short on purpose. A long waitForFinished() would keep this thread from its
    // event loop, the server could not answer, and the updater would see a silent server in every
    // run.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(10);
    }
    // Taken before any killing and reading, so the time is that of the end, late by no more than
    // about one turn of the loop.
    run.endedAt = QDateTime::currentMSecsSinceEpoch();
    // A killed process counts as crashed, so a run that hangs fails the caller's check, and the
    // log says why.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        run.log = QStringLiteral("(still running after 20 s)\n");
    }
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    // Appended, not assigned, to keep the note about a timeout.
    run.log += QString::fromUtf8(process.readAll());
    return run;
}

void tst_UpdaterProgram::runsToTheEnd_data()
{
    QTest::addColumn<QByteArray>("config");   // %HOST% stands for the server
    QTest::addColumn<CloudReply>("version");  // the remote version file's reply
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("started");        // the installed application
    QTest::addColumn<QString>("logged");

    const QByteArray good = configXml(QStringLiteral("%HOST%"));
    const CloudReply same = CloudReply::raw("text/xml", versionXml("2.0"));
    CloudReply missing = CloudReply::raw("text/html", "<html>no</html>");
    missing.status = 404;
    CloudReply silent;
    // The request stays unanswered, so the updater's own time limit has to end it, and within the
    // 20 s of runUpdater().
    silent.hold = true;
    const QStringList none;

    QTest::newRow("equal versions") << good << same << none << true << "软件已是最新版本，无需更新";
    QTest::newRow("arguments change nothing") << good << same << QStringList({"--mode", "Repair", "x"}) << true
                                              << "软件已是最新版本，无需更新";
    QTest::newRow("no mode means Update") << configXml("%HOST%", "") << same << none << true
                                          << "软件已是最新版本，无需更新";
    QTest::newRow("unknown attribute") << configXml("%HOST%", "colour=\"blue\"") << same << none << true
                                       << "Unknown attribute ignored: colour";
    // Nothing is expected to listen on port 1 of this machine, so the connection fails at once
    // instead of running into a timeout. This configuration holds no placeholder, and the
    // replacement in the test leaves it as it is.
    QTest::newRow("unreachable server") << configXml("http://127.0.0.1:1/") << same << none << true
                                        << "摘要文件拉取失败：";
    QTest::newRow("404 version file") << good << missing << none << true << "摘要文件拉取失败：";
    QTest::newRow("silent server") << good << silent << none << true << "摘要文件拉取失败：请求超时！";
    // Both versions are above 2.0, but with two elements it is open which one counts, so the file
    // is treated as malformed and no update is offered.
    QTest::newRow("two version elements")
        << good << CloudReply::raw("text/xml", "<root><VersionInfo version=\"3\"/><VersionInfo version=\"4\"/></root>")
        << none << true << "摘要文件格式错误：";
    QTest::newRow("html version file")
        << good << CloudReply::raw("text/html", "<!DOCTYPE html><html><body><p>Welcome<br></p></body></html>") << none
        << true << "摘要文件格式错误：";
    // The request itself succeeds, so an empty body is reported as a format error and not as a
    // failed fetch.
    QTest::newRow("empty version reply") << good << CloudReply::raw("text/xml", QByteArray()) << none << true
                                         << "摘要文件格式错误：";
    // A SHA-256 digest has 64 hexadecimal digits. The version is newer than the installed one, yet
    // the bad digest turns the whole file down.
    QTest::newRow("bad digest attribute")
        << good << CloudReply::raw("text/xml", versionXml("3.0", "packageSha256=\"abc\"")) << none << true
        << "摘要文件格式错误：";
    // The reply has to be newer than 2.0 here; with equal versions the run would end with the
    // message that there is nothing to update.
    QTest::newRow("mode out of range") << configXml("%HOST%", "mode=\"7\"")
                                       << CloudReply::raw("text/xml", versionXml("3.0")) << none << true
                                       << "未知的修复模式";
    // A mode that names no key keeps the default, Update.
    QTest::newRow("mode not a key") << configXml("%HOST%", "mode=\"Repiar\"") << same << none << true
                                    << "软件已是最新版本，无需更新";
    // Without a configuration there is no program to start; the run still ends.
    QTest::newRow("no config file") << QByteArray() << same << none << false << "配置文件读取失败";
    QTest::newRow("no Config element") << QByteArray("<root/>") << same << none << false << "配置文件读取失败";
    // As with two version elements, two candidates are refused instead of taking the first, so no
    // program name is known and nothing is started.
    QTest::newRow("two Config elements")
        << QByteArray("<root><Config appName=\"A\"/><Config appName=\"B\"/></root>") << same << none << false
        << "The config file is illegal";
    // Cuts off the end of the good text, so the document stops before its elements are closed. The
    // copy is needed because replace() changes the array it is called on.
    QTest::newRow("malformed config") << QByteArray(good).replace("/>\n</root>", "") << same << none << false
                                      << "配置文件读取失败";
}

void tst_UpdaterProgram::runsToTheEnd()
{
    QFETCH(QByteArray, config);
    QFETCH(CloudReply, version);
    QFETCH(QStringList, arguments);
    QFETCH(bool, started);
    QFETCH(QString, logged);

    // A folder for this row alone, removed when the function returns.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    m_server.setReply("version/App.xml", version);
    // The package is offered so that a wrong download would succeed and show up in the request
    // list, which is searched at the end.
    m_server.setReply("package/App", CloudReply::file(QByteArray(), "must not be fetched"));
    // Requests of earlier rows would otherwise be counted in this one.
    m_server.clearRequests();
    const QByteArray host = m_server.baseUrl().toUtf8();
    // The row without a configuration becomes a null array here, on which layOut() writes no file.
    layOut(base.path(), config.isEmpty() ? QByteArray() : QByteArray(config).replace("%HOST%", host));
    const QString app = QDir(base.path()).filePath("prog/app");
    // Taken before the run and compared after it: a run without an update must leave the installed
    // application as it was.
    const auto before = snapshot(app);

    const Run run = runUpdater(base.path(), arguments);
    QVERIFY2(!run.crashed, qPrintable(run.log));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.log.contains(logged), qPrintable(run.log));

    const QList<Start> starts = UpdaterTest::starts(QDir(base.path()).filePath("records/App.record"));
    if (!started) {
        QVERIFY(starts.isEmpty());
        // Having no record is not enough by itself; the log shows that the updater did try to
        // start a program and failed.
        QVERIFY2(run.log.contains("UpdateProcess::startApplication: Failed to start process"), qPrintable(run.log));
    } else {
        QCOMPARE(starts.size(), 1);
        // canonicalPath() resolves symbolic links, so a temporary folder reached through a link
        // still compares equal.
        QCOMPARE(QDir(starts.first().cwd).canonicalPath(), QDir(app).canonicalPath());
        QVERIFY(starts.first().args.isEmpty());
        // Gone about a second after the start.
        const qint64 after = run.endedAt - starts.first().at;
        // The program stays for about 1000 ms after the start. Leaving at once would give a value
        // near 0 and fail; 700 allows for inexact timing, and 6000 for a slow machine.
        QVERIFY2(after >= 700 && after < 6000, qPrintable(QString::number(after)));
    }
    QCOMPARE(snapshot(app), before);
    // Nothing of the run is left in the temporary folder, whichever way it ended.
    const QDir temporary(QDir(base.path()).filePath("tmp"));
    // Hidden and system entries are listed too, since temporary files often have names beginning
    // with a dot.
    QCOMPARE(temporary.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    for (const CloudRequest &request : m_server.requests())
        QVERIFY(request.path != QLatin1String("package/App"));
    // The row with the silent server leaves a request open, which must not last into the next row.
    m_server.closeAll();
}

void tst_UpdaterProgram::selfSignedServerCountsAsUnreachable()
{
    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    if (!CloudServer::makeCertificate(certDir.path(), &certificate, &key))
        OSTREL_MISSING_TOOL("openssl could not make a test certificate");
    // A server of its own, so the certificate does not affect the tests that use the shared one.
    CloudServer tls;
    QVERIFY(tls.listenTls(certificate, key));
    // Newer than the installed 2.0, so an accepted certificate would lead to an update offer
    // instead of the expected message.
    tls.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("3.0")));

    QTemporaryDir base;
    layOut(base.path(), configXml(tls.baseUrl()));
    const Run run = runUpdater(base.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.log.contains("摘要文件拉取失败："), qPrintable(run.log));
    // The installed application is started all the same: a server that can't be reached must not
    // keep the user from the program.
    QCOMPARE(UpdaterTest::starts(QDir(base.path()).filePath("records/App.record")).size(), 1);
    // The connection breaks off during the TLS handshake, so no HTTP request gets through.
    QCOMPARE(tls.requestCount(), 0);
}

// A version file moved to a Location with a terminal's colour sequence, a
// bell and a C1 control: what the updater writes to its terminal holds none.
void tst_UpdaterProgram::serverControlCharactersNeverReachTheTerminal()
{
    CloudReply moved = CloudReply::raw("text/html", "<html>moved</html>");
    moved.status = 302;
    // The last two bytes are the UTF-8 form of U+009B, a control character above the ASCII range.
    // A filter that looks at codes below 32 alone would let it pass.
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("\x1b[31mred\x1b[0m\a/next\xc2\x9b")));
    m_server.setReply("version/App.xml", moved);
    QTemporaryDir base;
    layOut(base.path(), configXml(m_server.baseUrl()));
    const Run run = runUpdater(base.path());
    QCOMPARE(run.exitCode, 0);
    const QString r(QChar::ReplacementCharacter);
    // The redirect is not followed but reported as a failed fetch, with the status and the address
    // in the log. That is how text chosen by the server gets into the output.
    QVERIFY2(run.log.contains(QStringLiteral("摘要文件拉取失败：服务器回复302")), qPrintable(run.log));
    // One replacement character stands for one control character, and the printable rest stays:
    // ESC followed by "[31mred" becomes the replacement character followed by "[31mred".
    QVERIFY2(run.log.contains(QStringLiteral("Location：") + r + "[31mred" + r + "[0m" + r + "/next"),
             qPrintable(run.log));
    // On failure the log is printed percent-encoded, so that the control characters don't act on
    // the terminal showing the test result. The listed characters stay readable.
    QVERIFY2(!PlainDrawing::hasControls(run.log), run.log.toUtf8().toPercentEncoding(" :/[]<>\n").constData());
    QCOMPARE(UpdaterTest::starts(QDir(base.path()).filePath("records/App.record")).size(), 1);
    m_server.closeAll();
}

// runUpdater() returns after its one program has ended, so it can't be used for two that run side
// by side; the setup is repeated here for both.
void tst_UpdaterProgram::twoUpdatersAtOnce()
{
    m_server.setReply("version/App.xml", CloudReply::raw("text/xml", versionXml("2.0")));
    QTemporaryDir first, second;
    layOut(first.path(), configXml(m_server.baseUrl()));
    layOut(second.path(), configXml(m_server.baseUrl()));
    QList<QProcess *> processes;
    for (const QTemporaryDir *base : {&first, &second}) {
        // The test object is the parent, so the processes are still cleaned up if a check returns
        // early.
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("STANDIN_RECORD_DIR", base->filePath("records"));
        env.insert("XDG_CONFIG_HOME", base->filePath("config"));
        env.insert("XDG_RUNTIME_DIR", base->filePath("runtime"));
        env.insert("TMPDIR", base->filePath("tmp"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(base->filePath("wd"));
        process->start(base->filePath("prog/updater"));
        // Waits for the start alone, so the second updater is launched while the first is still at
        // work.
        QVERIFY(process->waitForStarted(5000));
        processes.append(process);
    }
    // Each runs its own update and starts its own installed application.
    for (QProcess *process : processes)
        QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, 15000);
    // Compared after both have ended, since exitCode() is valid for a finished process.
    for (QProcess *process : processes)
        QCOMPARE(process->exitCode(), 0);
    for (const QTemporaryDir *base : {&first, &second}) {
        // Each folder has its own record, so one program started twice and the other not at all
        // would be noticed.
        const QList<Start> starts = UpdaterTest::starts(base->filePath("records/App.record"));
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QDir(starts.first().cwd).canonicalPath(), QDir(base->filePath("prog/app")).canonicalPath());
        QCOMPARE(QDir(base->filePath("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
    qDeleteAll(processes);
}

void tst_UpdaterProgram::endedMidDownloadLeavesNoPartialPackage()
{
    // The question needs an answer, so this updater runs on an X server of
    // its own and gets a real key press.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        OSTREL_MISSING_TOOL("xdotool is not installed");
    // Declared before the process and its guard and so destroyed after them: the display outlives
    // the updater that draws on it.
    TestSupport::XServer xserver;
    QByteArray display;
    QString error;
    if (!xserver.start(&display, &error))
        OSTREL_MISSING_TOOL(error.toUtf8());

    // 4 MB at 40 KB/s: still downloading when the updater is ended.
    const QByteArray package(4 * 1024 * 1024, 'p');
    // The digest matches the package, so the download is a valid one and ends early for no other
    // reason than the signal.
    m_server.setReply("version/App.xml",
                      CloudReply::raw("text/xml", versionXml("3.0", "packageSha256=\"" + sha256Hex(package) + "\"")));
    CloudReply slow = CloudReply::file(QByteArray(), package);
    // 2048 bytes every 50 ms make 40960 bytes per second, so the 4194304 bytes take about 102 s.
    // The waits before the signal add up to less than that.
    slow.dripMs = 50;
    slow.dripBytes = 2048;
    m_server.setReply("package/App", slow);
    m_server.clearRequests();
    QTemporaryDir base;
    layOut(base.path(), configXml(m_server.baseUrl()));
    const QDir dir(base.path());
    // A fresh look each time: QDir keeps the list it read.
    const auto files = [&dir]() { return QDir(dir.filePath("prog/app")).entryList(QDir::Files | QDir::Hidden); };
    // The list before the run. More files than this mean that the download has begun, and the same
    // list at the end means that it was cleaned up.
    const QStringList installed = files();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The other tests draw offscreen; here a real window is needed that xdotool can find and send
    // a key to.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromLatin1(display));
    env.insert("STANDIN_RECORD_DIR", dir.filePath("records"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    // Where unnamed temporary files are missing (FAT, network shares,
    // Windows), the package is received into a named file beside its target.
    env.insert("LD_PRELOAD", QStringLiteral(NOTMPFILE_LIBRARY));
    // AddressSanitizer refuses to start when another library is loaded before its own, as the
    // preloaded one is. The option turns that check off and is appended, so options set from
    // outside stay in force.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.filePath("wd"));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(dir.filePath("prog/updater"));
    QVERIFY(process.waitForStarted(5000));
    // Ends the updater when a check below returns early. After a regular end there is no process
    // left to kill, and the guard changes nothing.
    const auto end = qScopeGuard([&process]() {
        process.kill();
        process.waitForFinished(5000);
    });
    // Runs one command on the same display and returns its output without the final newline. The
    // preloaded library is meant for the updater and is taken out of the tool's environment.
    const auto xdotool = [&env](const QStringList &arguments) {
        QProcess tool;
        QProcessEnvironment own = env;
        own.remove("LD_PRELOAD");
        tool.setProcessEnvironment(own);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(10000);
        return tool.readAllStandardOutput().trimmed();
    };

    // Confirm the update question with its default button.
    QByteArray question;
    // The search is repeated until the window is visible; empty output means it is not there yet.
    // Between the attempts the macro turns the event loop, so the server can deliver the version
    // file.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(question = xdotool({"search", "--onlyvisible", "--name", "App<更新确认>"})).isEmpty(), 20000);
    // xdotool prints one window number per line, and the commands below take a single one.
    question = question.split('\n').last();
    // The command returns after the focus has moved, so the key is not sent to a window that can't
    // take it yet.
    xdotool({"windowfocus", "--sync", QString::fromLatin1(question)});
    xdotool({"key", "--window", QString::fromLatin1(question), "Return"});

    // The package arrives into a file beside its target.
    QTRY_VERIFY_WITH_TIMEOUT(files().size() > installed.size(), 20000);
    // Makes sure that the signal meets a running download and not a program that has already
    // ended.
    QVERIFY(process.state() == QProcess::Running);

    // Sends SIGTERM on Unix, which a program can handle, unlike the kill() in the guard.
    process.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 20000);
    const QString log = QString::fromUtf8(process.readAll());
    // A program ended by the signal itself would be reported as crashed. NormalExit shows that the
    // updater caught it and left by its own way, with time to clean up.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The shell's convention for an end by signal: SIGTERM is 15, so the code is 143.
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    // Nothing of the download is left, and nothing was started.
    QCOMPARE(files(), installed);
    // Neither the downloaded package nor the installed application may be started after the
    // updater was told to end.
    QVERIFY2(UpdaterTest::starts(dir.filePath("records/Package_App.record")).isEmpty(), qPrintable(log));
    QVERIFY2(UpdaterTest::starts(dir.filePath("records/App.record")).isEmpty(), qPrintable(log));
    QCOMPARE(QDir(dir.filePath("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    m_server.closeAll();
}

// The windows belong to the child processes; the test itself needs just an event loop.
QTEST_GUILESS_MAIN(tst_UpdaterProgram)
#include "tst_updaterprogram.moc"
