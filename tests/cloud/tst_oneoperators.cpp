// The cloud file and historical data operators against a real local cloud
// server: records parsed from good replies, the outcome order of every road,
// the paging of the historical data and the parts of an upload.

#include "cloud/clientrequest.h"
#include "cloud/listcloundfileoper.h"
#include "cloud/listhistoricaldataoperator.h"
#include "cloud/sendfiletocloundoperator.h"
#include "core/cloundfileinfo.h"
#include "core/ostrelconfiguremanager.h"
#include "core/userinfo.h"
#include "tests/cloud/operatortesthelpers.h"
#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"
#include "signin/usermanager.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

// Settings, runtime, working and program folders of this test's own.
static const TestSupport::Fixture fixture;
// Held by pointer so that the capture begins in initTestCase(), after the settings are chosen, and
// ends in cleanupTestCase() while the application still exists, not at static destruction.
static std::unique_ptr<TestSupport::LogCapture> g_log;

// Lets a CloudReply travel in a QVariant, which the data columns and QFETCH below need.
Q_DECLARE_METATYPE(CloudReply)


namespace {

// The plus sign and the slash change under percent-encoding, while the letters in the middle pass
// unchanged. So the search for them in cleanup() finds the token in the log in either form, and
// the comparisons of the received field show that the odd characters survive the journey.
const char kToken[] = "Tok+SECRET/42";

// The body is that of a good empty list and just the status is 500, so a run can fail here for no
// other reason than the status. With its normal status the same body is the "empty page" row of
// historical_data(), which succeeds.
CloudReply httpError()
{
    CloudReply r = CloudReply::ok2(QJsonObject{{"list", QJsonArray()}});
    r.status = 500;
    return r;
}

// A file object as the cloud lists it: its id and its encoded name.
QJsonObject cloudFile(const QString &id, const QString &path, const QString &fileName)
{
    // Folder and file name reach the operator inside the encoded name alone; the object has no
    // field of its own for the folder. The folders expected in listFile_data() therefore also
    // prove that the name is decoded.
    CloundFileInfo info;
    info.setPath(path);
    info.setFileName(fileName);
    info.setFileSize(12);
    return QJsonObject{{"fileId", id}, {"name", info.encodeName(true)}, {"createTime", 1700000000}};
}

// The type stands on the group and not on its files. describe() prints the type of each file, so
// the expected texts show that it was handed down.
QJsonObject group(const QString &type, const QJsonArray &files)
{
    return QJsonObject{{"type", type}, {"fileList", files}};
}

// "folder: id:type:name, ..." per folder, folders sorted, files in map order.
QStringList describe(const FilesMap &files)
{
    QStringList lines;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QStringList entries;
        for (const CloundFileInfo &f : it.value())
            entries << f.fileId() + ':' + f.type() + ':' + f.fileName();
        lines << it.key() + ": " + entries.join(", ");
    }
    // The sort works on whole lines, so the character after the type counts: "recipe/line1: ..."
    // comes before "recipe: ..." because a slash sorts before a colon. Expected lists must be
    // written in that order.
    lines.sort();
    return lines;
}

QJsonObject value(int time, int id, const QString &v)
{
    return QJsonObject{{"sampleTime", time}, {"varId", id}, {"value", v}, {"dataType", 3}};
}

// "time/id=value" in map order.
QStringList describe(const QMap<int, QHash<int, VariableInfo>> &values)
{
    QStringList lines;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A QHash has no fixed order, so the ids are sorted to make the text repeatable. The times
        // need no sorting, as a QMap runs through its keys in ascending order.
        QList<int> ids = it.value().keys();
        std::sort(ids.begin(), ids.end());
        for (int id : ids)
            lines << QStringLiteral("%1/%2=%3").arg(it.key()).arg(id).arg(it.value().value(id).value());
    }
    return lines;
}

} // namespace

class TestOneOperators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_oneoperators");
        OstrelConfigureManager::instance();
        // The server must listen before the first init(), which asks it for its address.
        QVERIFY(m_server.listen());
        ClientRequest::setErrorDelegate([this](const QString &text) { m_shown << text; });
        g_log = std::make_unique<TestSupport::LogCapture>();
        QFile f(m_files.filePath("recipe.csv"));
        // Opened without the text flag, so the line ends are written as they stand on every
        // platform. upload() compares the received part with these same ten bytes.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a,b\r\n1,2\r\n");
    }
    void cleanupTestCase() { g_log.reset(); }

    // Runs before each data row. Host, token and modes belong to static or single objects shared
    // by all tests, so they are set again here instead of being trusted to have stayed as they
    // were.
    void init()
    {
        OstrelConfigureManager::instance()->setApiMode(2);
        OstrelConfigureManager::instance()->setOfflineMode(false);
        ClientRequest::setHostName(m_server.baseUrl());
        ClientRequest::setToken(QString::fromLatin1(kToken));
        // Makes lastRequest() and requestCount() speak of the current row alone;
        // uploadMissingFile() relies on this when it expects a count of zero.
        m_server.clearRequests();
        m_shown.clear();
        g_log->clear();
    }

    // Gives requests still under way up to two seconds to end before the connections are closed.
    // The result of the wait is dropped on purpose: a slow end does not fail the row by itself.
    void cleanup()
    {
        (void)QTest::qWaitFor([] { return ClientRequest::requests().isEmpty(); }, 2000);
        m_server.closeAll();
        // No run may write the access token into the log, encoded or not.
        for (const QString &line : g_log->lines())
            QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
    }

    void listFile_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<CloudReply>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("folders");

        // f1 and f3 share a folder and must end up under one key, "recipe/line1", while f2 has no
        // path and goes under plain "recipe". The group without a type is left out whole, f4 with
        // it. The alarm group is kept although "recipe" was asked for, so the reply is not
        // filtered by the type of the request.
        const QJsonArray groups{
            group("recipe", {cloudFile("f1", "line1", "a.csv"), cloudFile("f2", "", "b.csv"),
                             cloudFile("f3", "line1", "c.csv")}),
            group("", {cloudFile("f4", "", "skipped.csv")}),
            group("alarm", {cloudFile("f5", "", "d.db")})};
        QTest::newRow("two groups, one without type")
            << "recipe" << CloudReply::ok2(QJsonObject{{"list", groups}}) << successSequence()
            << QStringList{"alarm: f5:alarm:d.db", "recipe/line1: f1:recipe:a.csv, f3:recipe:c.csv",
                           "recipe: f2:recipe:b.csv"};
        // An empty list is a success with an empty map, unlike the missing list of the next row.
        // The empty type also serves the check in listFile() that no type field is sent.
        QTest::newRow("empty list, all kinds")
            << "" << CloudReply::ok2(QJsonObject{{"list", QJsonArray()}}) << successSequence() << QStringList();
        QTest::newRow("no list") << "recipe" << CloudReply::ok2(QJsonObject{{"files", QJsonArray()}})
                                 << failedSequence() << QStringList();
        QTest::newRow("list not an array") << "recipe" << CloudReply::ok2(QJsonObject{{"list", "x"}})
                                           << failedSequence() << QStringList();
        QTest::newRow("refused") << "recipe" << CloudReply::fail2("拒绝") << failedSequence() << QStringList();
        // Broken off in the middle of the object but announced as JSON, so the failure has to come
        // from parsing and not from the content type.
        QTest::newRow("not json") << "recipe" << CloudReply::raw("application/json", "{\"status\":")
                                  << failedSequence() << QStringList();
        QTest::newRow("server error") << "recipe" << httpError() << failedSequence() << QStringList();
    }
    void listFile()
    {
        QFETCH(QString, type);
        QFETCH(CloudReply, reply);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, folders);
        m_server.setReply("inter/listFile", reply);

        // The operator has no parent and deletes itself after its run. The QPointer turns null
        // when that happens, which is how the test sees it.
        QPointer<ListCloundFileOper> op = new ListCloundFileOper(type);
        op->setShowErrorMessage(false);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QList<FilesMap> got;
        connect(op.data(), &ListCloundFileOper::success, this, [&](const FilesMap &files) {
            got << files;
            rec.names << "success(FilesMap)";
        });
        QVERIFY(op->start());
        // The reply arrives through the event loop, which this check keeps running while it waits.
        QTRY_COMPARE(rec.count("finished"), 1);

        const bool ok = expected == successSequence();
        // The signal with the map must come before the general success sequence, and must not come
        // at all when the run fails.
        QCOMPARE(rec.names, ok ? QStringList{"success(FilesMap)"} + expected : expected);
        if (ok)
            QCOMPARE(describe(got.value(0)), folders);
        QTRY_VERIFY(op.isNull()); // no parent: gone after its run, whatever the reply

        const CloudRequest req = m_server.lastRequest();
        QCOMPARE(req.path, QStringLiteral("inter/listFile"));
        // The server has decoded the field, so an equal text shows that the token was escaped
        // properly on its way: a bare plus sign would read as a space in form encoding.
        QCOMPARE(req.fields.value("token"), QString::fromLatin1(kToken));
        // Without a type the field must be absent, not merely empty. The comparison after this one
        // cannot tell the two apart, since a missing field also reads as an empty text.
        QCOMPARE(req.fields.contains("type"), !type.isEmpty());
        QCOMPARE(req.fields.value("type"), type);
    }

    // historical() starts at page 3, so nextPage is 4 where the run succeeds and stays 3 where it
    // fails.
    void historical_data()
    {
        QTest::addColumn<CloudReply>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("nextPage");

        // Variable 2 has two values at time 100, and the later one wins: four records leave three
        // entries, with "d" in place of "a". The times come in descending order but are read back
        // ascending.
        const QJsonArray list{value(100, 2, "a"), value(100, 1, "b"), value(90, 1, "c"), value(100, 2, "d")};
        QTest::newRow("page of values")
            << CloudReply::ok2(QJsonObject{{"list", list}}) << QStringList{"success(map)"} + successSequence()
            << QStringList{"90/1=c", "100/1=b", "100/2=d"} << 4;
        // A page without values still counts as a success: emptyDataGot comes first, then success
        // with an empty map, and the page moves on.
        QTest::newRow("empty page")
            << CloudReply::ok2(QJsonObject{{"list", QJsonArray()}})
            << QStringList{"emptyDataGot", "success(map)"} + successSequence() << QStringList() << 4;
        QTest::newRow("no list") << CloudReply::ok2(QJsonObject{{"total", 0}}) << failedSequence()
                                 << QStringList() << 3;
        // One bad record fails the whole page. The good record before it is not delivered, and the
        // page stays.
        QTest::newRow("record not an object")
            << CloudReply::ok2(QJsonObject{{"list", QJsonArray{value(1, 1, "x"), 5}}}) << failedSequence()
            << QStringList() << 3;
        QTest::newRow("refused") << CloudReply::fail2("无数据") << failedSequence() << QStringList() << 3;
        QTest::newRow("server error") << httpError() << failedSequence() << QStringList() << 3;
    }
    void historical()
    {
        QFETCH(CloudReply, reply);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, values);
        QFETCH(int, nextPage);
        m_server.setReply("inter/listVarValue", reply);

        // The empty id list and the two zeros are replaced by the setters below; page 3 and page
        // size 50 go into the request as given here.
        ListHistoricalDataOperator op("QX01", {}, 0, 0, 3, 50, this);
        op.setShowErrorMessage(false);
        op.setVarIds({7, 12});
        const QDateTime begin = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        op.setBeginTime(begin);
        // The same instant in another zone: 1700000000 plus 3600 seconds must be sent as
        // 1700003600.
        op.setEndTime(begin.addSecs(3600).toLocalTime()); // stored as UTC seconds whatever the zone
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(&op);
        QList<QMap<int, QHash<int, VariableInfo>>> got;
        connect(&op, &ListHistoricalDataOperator::emptyDataGot, this, [&] { rec.names << "emptyDataGot"; });
        connect(&op, &ListHistoricalDataOperator::success, this,
                [&](const QMap<int, QHash<int, VariableInfo>> &map) {
                    got << map;
                    rec.names << "success(map)";
                });
        // Before the first run the page reads -1, although the operator was given page 3. After a
        // run it is the page the next start() will ask for.
        QCOMPARE(op.currentPage(), -1);
        QVERIFY(op.start());
        QTRY_COMPARE(rec.count("finished"), 1);
        QCOMPARE(rec.names, expected);
        // Holds for the failed rows too: Finished says that the run is over, not that it went
        // well.
        QCOMPARE(op.state(), int(BusinessOperator::Finished));
        QCOMPARE(op.currentPage(), nextPage);
        // A failed run delivers no map, so there is nothing to compare. That a successful one did
        // deliver it is already settled by the comparison of the names.
        if (!got.isEmpty())
            QCOMPARE(describe(got.first()), values);

        const CloudRequest req = m_server.lastRequest();
        QCOMPARE(req.path, QStringLiteral("inter/listVarValue"));
        QCOMPARE(req.fields.value("sn"), QStringLiteral("QX01"));
        QCOMPARE(req.fields.value("varIdList"), QStringLiteral("7,12"));
        QCOMPARE(req.fields.value("beginTime"), QStringLiteral("1700000000"));
        QCOMPARE(req.fields.value("endTime"), QStringLiteral("1700003600"));
        QCOMPARE(req.fields.value("page"), QStringLiteral("3"));
        QCOMPARE(req.fields.value("pageSize"), QStringLiteral("50"));
    }

    // Successes advance the page, a failure asks for the same page again,
    // restart() goes back to the first page; switched off, the page stays.
    void historicalPaging()
    {
        QList<bool> script{true, true, false, true};
        int served = 0;
        m_server.setHandler("inter/listVarValue", [&](const CloudRequest &) {
            // Answers in the order of the script; once its four entries are used up, the default
            // makes the later requests succeed.
            const bool ok = script.value(served++, true);
            return ok ? CloudReply::ok2(QJsonObject{{"list", QJsonArray{value(1, 1, "v")}}})
                      : CloudReply::fail2("忙");
        });
        ListHistoricalDataOperator op("QX01", {"1"}, 0, 10, 0, 50, this);
        op.setShowErrorMessage(false);
        QSignalSpy finished(&op, &BusinessOperator::finished);
        QStringList pages;
        auto runOnce = [&] {
            // The spy keeps counting over all runs, so each run waits for one more than it found.
            // The page is then taken from the request the server received, not from what the
            // operator says of itself.
            const int before = finished.count();
            QVERIFY(op.start());
            QTRY_COMPARE(finished.count(), before + 1);
            pages << m_server.lastRequest().fields.value("page");
        };
        for (int i = 0; i < 4; ++i)
            runOnce();
        // Page 0 succeeds, then page 1; page 2 is refused and asked for again; its success leaves
        // 3 as the next page.
        QCOMPARE(pages, (QStringList{"0", "1", "2", "2"}));
        QCOMPARE(op.currentPage(), 3);

        // restart() sets the page back at once and also starts a run by itself, which is the fifth
        // finish awaited below. That run succeeds with page 0, so the next one is page 1.
        op.restart();
        QCOMPARE(op.currentPage(), -1);
        QTRY_COMPARE(finished.count(), 5);
        QCOMPARE(m_server.lastRequest().fields.value("page"), QStringLiteral("0"));

        op.setAutoNextPage(false);
        runOnce();
        runOnce();
        // The first four entries belong to the script. The page of the restart is not among them,
        // because it did not go through runOnce(). Both later runs succeed and still ask for page
        // 1.
        QCOMPARE(pages.mid(4), (QStringList{"1", "1"}));
    }

    // The first column picks the constructor: a whole file record, or type, local path and encoded
    // name as three texts. Both must produce the same request.
    void upload_data()
    {
        QTest::addColumn<bool>("fromRecord");
        QTest::addColumn<CloudReply>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three texts") << false << CloudReply::ok2() << successSequence();
        QTest::newRow("from a record") << true << CloudReply::ok2() << successSequence();
        QTest::newRow("refused") << false << CloudReply::fail2("空间不足") << failedSequence();
        QTest::newRow("server error") << false << httpError() << failedSequence();
    }
    void upload()
    {
        QFETCH(bool, fromRecord);
        QFETCH(CloudReply, reply);
        QFETCH(QStringList, expected);
        m_server.setReply("inter/shareFile", reply);
        // The operator is not given a user; the uid part of the request is expected to be the id
        // of the current user set here.
        UserInfo user;
        user.setId(31);
        user.setNickname("tester");
        UserManager::instance()->setCurrentUser(user);

        CloundFileInfo info;
        info.fromLocalFile(m_files.filePath("recipe.csv"));
        info.setType("recipe");
        info.setPath("line1");
        info.setFileDescription(QStringLiteral("配方 A"));
        // Worked out once from the record, so that the name sent can be compared for both
        // constructors.
        const QString encoded = info.encodeName(true);

        QPointer<SendFileToCloundOperator> op =
            fromRecord ? new SendFileToCloundOperator(info)
                       : new SendFileToCloundOperator("recipe", m_files.filePath("recipe.csv"), encoded);
        op->setShowErrorMessage(false);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QVERIFY(op->start());
        QTRY_COMPARE(rec.count("finished"), 1);
        QCOMPARE(rec.names, QStringList{"message(开始上传)"} + expected);
        QTRY_VERIFY(op.isNull());

        const CloudRequest req = m_server.lastRequest();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, QStringLiteral("inter/shareFile"));
        QVERIFY(req.header("content-type").startsWith("multipart/form-data"));
        QStringList names;
        for (const CloudPart &part : req.parts)
            names << part.name;
        // The order of the parts is checked as well as their names; the file comes last, and the
        // lines below fetch it from there.
        QCOMPARE(names, (QStringList{"type", "uid", "token", "file"}));
        QCOMPARE(req.fields.value("uid"), QStringLiteral("31"));
        QCOMPARE(req.fields.value("type"), QStringLiteral("recipe"));
        QCOMPARE(req.fields.value("token"), QString::fromLatin1(kToken));
        const CloudPart file = req.parts.last();
        QCOMPARE(file.fileName, encoded);
        QCOMPARE(file.data, QByteArray("a,b\r\n1,2\r\n"));
    }

    // A file that cannot be opened sends nothing and ends the run at once.
    void uploadMissingFile()
    {
        QPointer<SendFileToCloundOperator> op =
            new SendFileToCloundOperator("recipe", m_files.filePath("gone.csv"), "bmFtZQ");
        SignalRecorder rec;
        rec.attach(op);
        // The whole failed sequence is emitted inside start(), so the recorder has to be attached
        // before it and the names can be compared without waiting. The deletion comes later, hence
        // the wait after that.
        QVERIFY(!op->start());
        QCOMPARE(rec.names, QStringList{"message(开始上传)"} + failedSequence());
        QTRY_VERIFY(op.isNull());
        QCOMPARE(m_server.requestCount(), 0);
    }

private:
    QTemporaryDir m_files;
    CloudServer m_server;
    QStringList m_shown;
};

QTEST_MAIN(TestOneOperators)
#include "tst_oneoperators.moc"

