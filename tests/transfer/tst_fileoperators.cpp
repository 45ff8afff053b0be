// The file task operators against the loopback cloud server: sending to
// panels, receiving from a panel with the download and the conversion of
// the panel database, every failure text, and one end per task.

#include "cloud/clientrequest.h"
#include "core/boundeduncompress.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/waits.h"
#include "tests/transfer/transfertest.h"
#include "transfer/receivefromdeviceoperator.h"
#include "transfer/sendtodeviceoperator.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// Runs the send and receive operators through whole tasks and checks what they report. A test sets
// the replies of the server, fills m_status through script() with the answers to successive polls,
// creates an operator, attaches a Report with watch() and calls start(). The operator works
// through the event loop, so the tests wait for report.finished and then look at messages,
// progress, files and recorded requests. init() empties the requests and the script before each
// test and data row. Many tests wait on after the end, to show that it is reported once.
static const TestSupport::Fixture fixture;

using namespace TransferTest;

namespace {

// The body of a "inter/taskStatus" reply: the task rows under "list".
QJsonObject status(const QJsonArray &list)
{
    return QJsonObject{{"list", list}};
}

// One task row. The url stays empty until the panel's file is ready to be fetched.
QJsonObject task(int id, int st, const QString &url = QString())
{
    return QJsonObject{{"deviceName", "panel"}, {"taskId", id}, {"status", st}, {"url", url}};
}

// Writes an SQLite file from plain statements. The serial number gives each call its own
// connection name, since adding a name twice would replace the earlier connection. The result is
// false if the open or a statement failed.
bool makeDb(const QString &path, const QStringList &statements)
{
    static int serial = 0;
    const QString name = QStringLiteral("fo%1").arg(++serial);
    bool ok = true;
    {
        // The handle and the query live in this inner block because removeDatabase() wants no user
        // of the connection left; otherwise Qt warns that it is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // exec() stands before "&& ok", so the later statements run even after one has failed.
        for (const QString &s : statements)
            ok = q.exec(s) && ok;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// What becomes of a received QX configuration before it is unpacked.
enum Change { Kept, Grown, Removed };
// 1,073,741,824 bytes, four times the growth in memory that receiveQXConfiguration() allows, so
// reading the file whole would show.
constexpr qint64 kGrownBytes = qint64(1) << 30;

// The most memory the test process has held since the last resetPeak().
qint64 peakResidentBytes()
{
    QFile f("/proc/self/status");
    // -1 stands for no reading; the caller checks for a value above zero before it relies on the
    // difference.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The line reads like "VmHWM:   12345 kB". Dropping the six characters of the key and
        // taking the first word gives 12345, times 1024 = 12,641,280 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Writing 5 to this file makes Linux set the peak back to the memory held now, so that an earlier
// test's peak does not hide the growth of this one.
void resetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// What one operator reported, in order.
struct Report
{
    QList<double> progress;
    QStringList messages;
    // Counters, not flags: a task that ends twice shows as 2.
    int success = 0;
    int failed = 0;
    int finished = 0;
};

// Each signal goes straight into the report, in the order of emission. The context object owns the
// connections' lifetime: they end when it is destroyed, even if the operator outlives it.
void watch(FileProcessOperator *op, Report *report, QObject *context)
{
    QObject::connect(op, &FileProcessOperator::progress, context, [report](double p) { report->progress << p; });
    QObject::connect(op, &FileProcessOperator::message, context, [report](const QString &m) { report->messages << m; });
    QObject::connect(op, &FileProcessOperator::success, context, [report] { ++report->success; });
    QObject::connect(op, &FileProcessOperator::failed, context, [report] { ++report->failed; });
    QObject::connect(op, &FileProcessOperator::finished, context, [report] { ++report->finished; });
}

} // namespace

class TestFileOperators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sendToThreePanels();
    void sendFailures_data();
    void sendFailures();
    void receiveHistory_data();
    void receiveHistory();
    void receiveFailures_data();
    void receiveFailures();
    void receiveQXConfiguration_data();
    void receiveQXConfiguration();
    void receiveOtherKindAsChosen();
    void noSecondPollInFlight();
    void stopWhilePolling();
    void stopDuringARequest();

private:
    // Replies to "inter/taskStatus" in order; the last one repeats.
    void script(const QList<QJsonObject> &replies);
    int requestsTo(const QString &path) const;

    QTemporaryDir m_dir;
    CloudServer m_server;
    // The replies still to be given. The handler takes them from the front but leaves the last one
    // in place.
    QList<CloudReply> m_status;
};

void TestFileOperators::initTestCase()
{
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    signIn(m_dir.path());
    // The handler reads m_status at each request, so a test only has to refill the list and never
    // sets this handler again.
    m_server.setHandler("inter/taskStatus", [this](const CloudRequest &) {
        // An empty script answers with a failure, so a poll nobody planned ends the task instead
        // of leaving it waiting.
        if (m_status.isEmpty())
            return CloudReply::fail2("no script");
        // With three replies, polls one to three get them in turn, and a fourth poll would get the
        // third again.
        return m_status.size() > 1 ? m_status.takeFirst() : m_status.first();
    });
}

// Qt Test calls this before each test and each data row. The cleared record is what lets the tests
// take requests().first() as the first request of their own task.
void TestFileOperators::init()
{
    m_server.clearRequests();
    m_status.clear();
}

// Replaces the whole script, wrapping each body as a successful reply; a test that needs a delayed
// reply fills m_status itself.
void TestFileOperators::script(const QList<QJsonObject> &replies)
{
    m_status.clear();
    for (const QJsonObject &r : replies)
        m_status << CloudReply::ok2(r);
}

int TestFileOperators::requestsTo(const QString &path) const
{
    int n = 0;
    // The comparison adds 1 or 0. Paths are compared whole, so "dl/his.db" does not count other
    // downloads.
    for (const CloudRequest &r : m_server.requests())
        n += r.path == path;
    return n;
}

void TestFileOperators::sendToThreePanels()
{
    const QString file = m_dir.filePath("recipe.bin");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4000, 'r'));
    f.close();
    m_server.setReply("inter/sendFile", CloudReply::ok2({{"taskId", QJsonArray{11, 12, 13}}}));
    // Three polls: the first two say the same, so the task has to go on polling without a change,
    // and only the third has all the panels at 100.
    script({status({task(11, 30), task(12, 60), task(13, 100)}), status({task(11, 30), task(12, 60), task(13, 100)}),
            status({task(11, 100), task(12, 100), task(13, 100)})});
    QObject context;
    Report report;
    auto *op = SendToDeviceOperator::create({"VL1", "VL2", "VL3"}, "Recipe", file, true);
    op->setPollInterval(50);
    // Becomes null when the operator is deleted. The test has no delete of its own and gives the
    // operator no parent, so it has to go by itself.
    QPointer<SendToDeviceOperator> guard(op);
    watch(op, &report, &context);
    QVERIFY(op->start());
    QTRY_COMPARE(report.finished, 1);
    QCOMPARE(report.success, 1);
    QCOMPARE(report.messages, (QStringList{"开始发送", "等待设备接收", "任务完成"}));
    QVERIFY(report.progress.contains(0.1));
    QVERIFY(report.progress.contains(0.5));
    bool partial = false;
    // Waiting for the panels fills the second half of the bar. 30 + 60 + 100 = 190 of 300 gives
    // 0.5 + 0.5 * 190 / 300, about 0.817. The tolerance absorbs rounding.
    for (double p : report.progress)
        partial = partial || qAbs(p - (0.5 + 0.5 * 190.0 / 300.0)) < 1e-9;
    QVERIFY(partial);
    QCOMPARE(report.progress.last(), 1.0);
    // The upload carried the serial numbers, the type and the file.
    const CloudRequest send = m_server.requests().first();
    QCOMPARE(send.fields.value("snList"), QStringLiteral("VL1,VL2,VL3"));
    QCOMPARE(send.fields.value("type"), QStringLiteral("Recipe"));
    QCOMPARE(send.parts.last().data.size(), 4000);
    // The reply that completed the task polls no further; the operator is gone.
    const int polls = requestsTo("inter/taskStatus");
    // One poll per scripted reply. The wait that follows spans six poll intervals, enough for a
    // timer left running to show.
    QCOMPARE(polls, 3);
    QTest::qWait(300);
    QCOMPARE(requestsTo("inter/taskStatus"), polls);
    QTRY_VERIFY(guard.isNull());
}

void TestFileOperators::sendFailures_data()
{
    QTest::addColumn<QJsonObject>("sendReply");
    QTest::addColumn<QJsonObject>("statusReply");
    QTest::addColumn<QString>("text");
    // Two panels are addressed but one id comes back, so the tasks cannot be matched to the
    // panels.
    QTest::newRow("fewer task ids") << QJsonObject{{"taskId", QJsonArray{11}}} << QJsonObject() << "任务表不匹配";
    QTest::newRow("task ids not numbers") << QJsonObject{{"taskId", "11,12"}} << QJsonObject() << "任务表不匹配";
    // One panel at 100 does not save the task: a single negative status fails the whole of it.
    QTest::newRow("negative status") << QJsonObject{{"taskId", QJsonArray{11, 12}}}
                                     << status({task(11, 100), task(12, -1)}) << "文件传输失败";
    QTest::newRow("empty status list") << QJsonObject{{"taskId", QJsonArray{11, 12}}} << status({}) << "网络数据有误";
    QTest::newRow("no list") << QJsonObject{{"taskId", QJsonArray{11, 12}}} << QJsonObject{{"x", 1}} << "网络数据有误";
    // Both ids are strangers to this task, so a status of 100 on them must not count as done.
    QTest::newRow("unknown tasks") << QJsonObject{{"taskId", QJsonArray{11, 12}}}
                                   << status({task(98, 100), task(99, 100)}) << "网络数据有误";
    // 250 lies beyond the 100 that means done. The reply is refused as bad data, not cut down to
    // 100.
    QTest::newRow("status out of range") << QJsonObject{{"taskId", QJsonArray{11, 12}}}
                                         << status({task(11, 250), task(12, 0)}) << "网络数据有误";
}

void TestFileOperators::sendFailures()
{
    QFETCH(QJsonObject, sendReply);
    QFETCH(QJsonObject, statusReply);
    QFETCH(QString, text);
    m_server.setReply("inter/sendFile", CloudReply::ok2(sendReply));
    script({statusReply});
    QObject context;
    Report report;
    auto *op = SendToDeviceOperator::create({"VL1", "VL2"}, "Recipe", "clound:77", false);
    op->setParent(&context);
    op->setPollInterval(50);
    watch(op, &report, &context);
    QVERIFY(op->start());
    QTRY_COMPARE(report.finished, 1);
    // Four more poll intervals, in which a failed task must not report a second end.
    QTest::qWait(200);
    QCOMPARE(report.finished, 1);
    QCOMPARE(report.failed, 1);
    QCOMPARE(report.messages.last(), text);
    // A failure sets the progress back to zero, wherever it stood.
    QCOMPARE(report.progress.last(), 0.0);
    // A cloud file goes as its id.
    QCOMPARE(m_server.requests().first().fields.value("fileId"), QStringLiteral("77"));
}

void TestFileOperators::receiveHistory_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QByteArray>("content");
    // The number of the table goes in before the suffix: "his.csv" with hisdata0 gives "his0.csv".
    // A header line and each row end in a comma.
    QTest::newRow("VL history") << "VL0001" << "his.csv"
                                << QStringList{"create table hisdata0(logtime text, v integer)",
                                               "insert into hisdata0 values('2024-01-01 00:00:00', 5)"}
                                << "his0.csv" << QByteArray("logtime,v,\n2024-01-01 00:00:00,5,\n");
    // Without a suffix the number is simply added: "bare" with hisdata2 gives "bare2.csv".
    QTest::newRow("VL history, path without suffix")
        << "VL0001" << "bare" << QStringList{"create table hisdata2(logtime text)", "insert into hisdata2 values('t')"}
        << "bare2.csv" << QByteArray("logtime,\nt,\n");
    // The QX time is in milliseconds: 2000 becomes two seconds past the epoch, written in UTC
    // between two tabs.
    QTest::newRow("QX history") << "QX0001" << "qh.csv"
                                << QStringList{"create table dataCollect1(id, t, v)", "insert into dataCollect1 values(1, 2000, 3)"}
                                << "qh1.csv" << QByteArray("id,t,v,\n1,\t1970/01/01 00:00:02\t,3,\n");
}

void TestFileOperators::receiveHistory()
{
    QFETCH(QString, sn);
    QFETCH(QString, chosen);
    QFETCH(QStringList, statements);
    QFETCH(QString, csv);
    QFETCH(QByteArray, content);
    QTemporaryDir out;
    const QString db = m_dir.filePath("served.db");
    QFile::remove(db);
    QVERIFY(makeDb(db, statements));
    m_server.setReply("inter/downloadFile", CloudReply::ok2({{"taskId", 21.0}}));
    m_server.setReply("dl/his.db", CloudReply::file("attachment; filename=his.db", readAll(db)));
    // The first poll finds the panel half way; the address of the file comes only with the 100.
    script({status({task(21, 50)}), status({task(21, 100, m_server.baseUrl() + "dl/his.db")})});

    QObject context;
    Report report;
    auto *op = ReceiveFromDeviceOperator::create(sn, "History", out.filePath(chosen), true, 1, 2);
    op->setPollInterval(50);
    op->setConverterWait(0);
    watch(op, &report, &context);
    QVERIFY(op->start());
    QTRY_COMPARE_WITH_TIMEOUT(report.finished, 1, 15000);
    QCOMPARE(report.success, 1);
    QCOMPARE(report.messages, (QStringList{"请求设备文件", "等待设备上传", "正在接收文件", "正在转换文件", "任务完成"}));
    // The wait for the panel is the middle third of the bar, so status 50 gives 1/3 + 0.5/3 = 0.5.
    QVERIFY(report.progress.contains(0.5));
    QVERIFY(report.progress.contains(0.9));
    QCOMPARE(report.progress.last(), 1.0);
    QCOMPARE(m_server.requests().first().fields.value("sn"), sn);
    QCOMPARE(m_server.requests().first().fields.value("type"), QStringLiteral("History"));
    // For VL rows only the first line of content is compared, such as "logtime,v,", since the rows
    // lie outside the range.
    if (sn.startsWith("VL")) {
        // The VL conversion gets the dialog's range (1 to 2 s, so nothing in it).
        QCOMPARE(readAll(out.filePath(csv)), content.left(content.indexOf('\n') + 1));
    } else {
        // The QX row stands at two seconds, the end of the range, and is expected in the file.
        QCOMPARE(readAll(out.filePath(csv)), content);
    }
    // No ".tmp" is left; the VL history database stays, the QX one goes.
    QVERIFY(QDir(out.path()).entryList({"*.tmp"}).isEmpty());
    QTest::qWait(200);
    QCOMPARE(report.finished, 1);
    // The file was fetched once, although the script would go on repeating the finished status.
    QCOMPARE(requestsTo("dl/his.db"), 1);
}

void TestFileOperators::receiveFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative status") << "negative" << "文件传输失败";
    QTest::newRow("url before 100") << "early url" << "任务进度异常";
    QTest::newRow("empty status list") << "empty" << "网络数据有误";
    QTest::newRow("wrong types") << "types" << "网络数据有误";
    QTest::newRow("no taskId") << "no task" << "网络数据有误";
    QTest::newRow("taskId not a number") << "text task" << "网络数据有误";
    QTest::newRow("file address") << "file url" << "网络数据有误";
    QTest::newRow("fetch request fails") << "fetch fails" << "device offline";
    // The database does hold a table, "other", but none with history in it; that is reported apart
    // from a file that is no database.
    QTest::newRow("database without tables") << "no tables" << "数据库文件为空";
    QTest::newRow("not a database") << "garbage" << "文件转换失败";
    QTest::newRow("full-text table over a view without end") << "fts" << "文件转换失败";
    QTest::newRow("CSV many times the database") << "wide" << "文件转换失败";
    QTest::newRow("download stalls past the watchdog") << "stall" << "超时下载失败";
}

void TestFileOperators::receiveFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QTemporaryDir out;
    const QString url = m_server.baseUrl() + "dl/x.db";
    // The usual answer; the three kinds below replace it where the fetch request itself is to go
    // wrong.
    m_server.setReply("inter/downloadFile", CloudReply::ok2({{"taskId", 21}}));
    if (kind == "no task")
        m_server.setReply("inter/downloadFile", CloudReply::ok2({{"id", 21}}));
    if (kind == "text task")
        m_server.setReply("inter/downloadFile", CloudReply::ok2({{"taskId", "21"}}));
    if (kind == "fetch fails")
        m_server.setReply("inter/downloadFile", CloudReply::fail2("device offline"));
    const QString db = m_dir.filePath("x.db");
    QFile::remove(db);
    if (kind == "fts") {
        // The view counts up without end, and the full-text table takes its rows from it. Reading
        // hisdata0 would therefore go on for ever, so the conversion has to give up by itself.
        QVERIFY(makeDb(db, {"create view v as with recursive n(x) as (select 1 union all select x + 1 from n) "
                            "select x as rowid, '2024-01-01 00:00:00' as logtime from n",
                            "create virtual table hisdata0 using fts5(logtime, content='v')"}));
    } else if (kind == "wide") {
        // 30,000 rows of a few bytes, each read as 500 cells.
        QStringList statements{"create table hisdata0(logtime text)",
                               "insert into hisdata0(rowid) select x from (with recursive n(x) as (select 1 union all "
                               "select x + 1 from n where x < 30000) select x from n)"};
        // Adding a column does not rewrite the rows in SQLite, so the file stays small. Read back,
        // it is 30,000 rows of 501 cells, over 15 million, each with at least a comma in the CSV.
        for (int c = 0; c < 500; ++c)
            statements << QStringLiteral("alter table hisdata0 add column added%1").arg(c);
        QVERIFY(makeDb(db, statements));
    } else {
        QVERIFY(makeDb(db, {"create table other(x)"}));
    }
    CloudReply file = CloudReply::file("attachment; filename=x.db", kind == "garbage" ? QByteArray(3000, 'z') : readAll(db));
    if (kind == "stall") {
        // The server stops in the middle of these bytes; the download timeout of 300 ms set below
        // then has to end the task.
        file = CloudReply::file("attachment; filename=x.db", QByteArray(400000, 'q'));
        file.stallHalfway = true;
    }
    m_server.setReply("dl/x.db", file);
    // A good status comes first, so the failure strikes a task already under way.
    if (kind == "negative")
        script({status({task(21, 40)}), status({task(21, -1)})});
    else if (kind == "early url")
        script({status({task(21, 80, url)})});
    else if (kind == "empty")
        script({status({})});
    else if (kind == "types")
        script({QJsonObject{{"list", QJsonArray{QJsonObject{{"taskId", "abc"}, {"status", "x"}, {"url", 3}}}}}});
    else if (kind == "file url")
        script({status({task(21, 100, "file:///etc/passwd")})});
    else
        script({status({task(21, 100, url)})});

    QObject context;
    Report report;
    // The received database is kept under the chosen name without its suffix: "h.csv" leaves it as
    // "h".
    auto *op = ReceiveFromDeviceOperator::create("VL0002", "History", out.filePath("h.csv"), false);
    op->setParent(&context);
    op->setPollInterval(50);
    op->setDownloadTimeout(300);
    op->setConverterWait(0);
    watch(op, &report, &context);
    op->start();
    // The outer limit is far above the operator's own timeout, so a task that hangs fails here
    // instead of blocking the run.
    QTRY_COMPARE_WITH_TIMEOUT(report.finished, 1, 15000);
    QTest::qWait(300);
    QCOMPARE(report.finished, 1);
    QCOMPARE(report.failed, 1);
    QCOMPARE(report.success, 0);
    QCOMPARE(report.messages.last(), text);
    QCOMPARE(report.progress.last(), 0.0);
    // No CSV; a received database stays.
    QVERIFY(QDir(out.path()).entryList({"*.csv"}).isEmpty());
    if (kind == "no tables" || kind == "garbage")
        QVERIFY(QFileInfo(out.filePath("h")).isFile());
    // A refused database stays as received, with no -wal or -shm beside it.
    if (kind == "fts" || kind == "wide") {
        // Equal bytes show that the conversion did not write to the database. The listing includes
        // hidden files, so nothing else can lie beside it.
        QCOMPARE(readAll(out.filePath("h")), readAll(db));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"h"});
    }
    // Half a download is worth nothing: the partial file must be gone, hidden or not.
    if (kind == "stall")
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestFileOperators::receiveQXConfiguration_data()
{
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("valid");
    // qCompress() puts the unpacked size in front as four bytes, highest first, followed by the
    // zlib stream. The variants below overwrite just those four bytes in a copy and leave the
    // stream as it is.
    const QByteArray packed = qCompress(QByteArray(20000, 'c'));
    QByteArray understated = packed;
    qToBigEndian(quint32(100), understated.data());
    QByteArray overstated = packed;
    // One byte more than the stream yields, the smallest lie upward.
    qToBigEndian(quint32(20001), overstated.data());
    QByteArray overBound = packed;
    // The first value past the bound; the stream behind it is still the small, valid one.
    qToBigEndian(quint32(MaxPanelUnpackBytes + 1), overBound.data());
    QByteArray tooSmall = QByteArray(4, '\0') + QByteArray(40, 'x');
    // Deflate reaches about 1032 to 1 at most, so 40 bytes can give no more than 41,280. The
    // header claims 41,281.
    qToBigEndian(quint32(1032 * 40 + 1), tooSmall.data());
    QTest::newRow("packed configuration") << packed << int(Kept) << true;
    QTest::newRow("not packed") << QByteArray("junk") << int(Kept) << false;
    // The size header is not trusted: the stream must match it.
    QTest::newRow("size header understated") << understated << int(Kept) << false;
    QTest::newRow("size header overstated") << overstated << int(Kept) << false;
    QTest::newRow("size header over the bound") << overBound << int(Kept) << false;
    // More than any stream of 40 bytes unpacks to: nothing is set aside for it.
    QTest::newRow("size header past what the data can hold") << tooSmall << int(Kept) << false;
    // Bytes past what a stream of the declared size can take: the file is
    // refused without being read.
    QTest::newRow("packed file longer than its stream") << packed + QByteArray(21000, 'x') << int(Kept) << false;
    // The bytes sent are the valid ones. The test enlarges the file on disk after the download, so
    // only its length is wrong.
    QTest::newRow("a gigabyte behind a small header") << packed << int(Grown) << false;
    QTest::newRow("a gigabyte behind a header over the bound") << overBound << int(Grown) << false;
    QTest::newRow("received file gone") << packed << int(Removed) << false;
}

void TestFileOperators::receiveQXConfiguration()
{
    QFETCH(QByteArray, packed);
    QFETCH(int, change);
    QFETCH(bool, valid);
    QTemporaryDir out;
    const QByteArray project(20000, 'c');
    // The download is stored under the chosen name with the suffix "tmp". The slot below and the
    // checks at the end rely on that name.
    const QString tmp = out.filePath("proj.tmp");
    m_server.setReply("inter/downloadFile", CloudReply::ok2({{"taskId", 5}}));
    m_server.setReply("dl/p", CloudReply::file("attachment; filename=p.bin", packed));
    script({status({task(5, 100, m_server.baseUrl() + "dl/p")})});
    QObject context;
    Report report;
    auto *op = ReceiveFromDeviceOperator::create("QX7", "Configuration", out.filePath("proj.qxr"), true);
    op->setPollInterval(50);
    watch(op, &report, &context);
    // What happens to the downloaded file before it is unpacked.
    connect(op, &FileProcessOperator::message, &context, [&](const QString &m) {
        // This message comes between the end of the download and the unpacking. The slot runs
        // inside the emission, so the file is changed before the operator opens it.
        if (m != QStringLiteral("正在转换文件"))
            return;
        if (change == Removed) {
            QFile::remove(tmp);
        } else if (change == Grown) {
            // Sparse: a gigabyte on disk that takes no room.
            QFile f(tmp);
            // ReadWrite keeps what is there, so the header and the stream survive and resize()
            // only adds zeros behind them.
            if (f.open(QIODevice::ReadWrite))
                f.resize(kGrownBytes);
        }
    });
    // Done after the test data is built, so that the difference measures the operator's work and
    // not the preparations.
    resetPeak();
    const qint64 peakBefore = peakResidentBytes();
    QVERIFY(peakBefore > 0);
    op->start();
    QTRY_COMPARE_WITH_TIMEOUT(report.finished, 1, TestSupport::StateWaitMs);
    // The file is never read whole when its header does not allow it.
    QVERIFY2(peakResidentBytes() - peakBefore < (qint64(256) << 20),
             qPrintable(QString::number(peakResidentBytes() - peakBefore)));
    if (valid) {
        QCOMPARE(report.messages.last(), QStringLiteral("任务完成"));
        QCOMPARE(readAll(out.filePath("proj.qxr")), project);
        QVERIFY(!QFileInfo::exists(tmp));
    } else {
        QCOMPARE(report.messages.last(), QStringLiteral("文件转换失败"));
        QCOMPARE(report.failed, 1);
        QCOMPARE(report.success, 0);
        QVERIFY(!QFileInfo::exists(out.filePath("proj.qxr")));
        // A refused file is left exactly as it was: absent if removed, still a gigabyte if
        // enlarged, otherwise byte for byte as received. On success it is deleted instead.
        if (change == Removed)
            QVERIFY(!QFileInfo::exists(tmp));
        else if (change == Grown)
            QCOMPARE(QFileInfo(tmp).size(), kGrownBytes);
        else
            QCOMPARE(readAll(tmp), packed);
    }
}

void TestFileOperators::receiveOtherKindAsChosen()
{
    // A VL recipe is stored as received, under the chosen name.
    QTemporaryDir out;
    m_server.setReply("inter/downloadFile", CloudReply::ok2({{"taskId", 6}}));
    m_server.setReply("dl/r", CloudReply::file("attachment; filename=r.bin", "recipe bytes"));
    script({status({task(6, 100, m_server.baseUrl() + "dl/r")})});
    QObject context;
    Report report;
    auto *op = ReceiveFromDeviceOperator::create("VL8", "Recipe", out.filePath("r.csv"), true);
    op->setPollInterval(50);
    watch(op, &report, &context);
    op->start();
    QTRY_COMPARE(report.finished, 1);
    QCOMPARE(report.success, 1);
    // The name ends in "csv", yet the bytes are the ones sent: the suffix does not set off a
    // conversion.
    QCOMPARE(readAll(out.filePath("r.csv")), QByteArray("recipe bytes"));
}

void TestFileOperators::noSecondPollInFlight()
{
    // Each status reply takes 400 ms; the poll timer fires every 50 ms meanwhile.
    const QString file = m_dir.filePath("slow.bin");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 's'));
    f.close();
    m_server.setReply("inter/sendFile", CloudReply::ok2({{"taskId", QJsonArray{21}}}));
    // Filled by hand, because script() has no way to give a reply a delay.
    m_status.clear();
    for (int st : {40, 100}) {
        CloudReply slow = CloudReply::ok2(status({task(21, st)}));
        slow.delayMs = 400;
        m_status << slow;
    }
    QObject context;
    Report report;
    TestSupport::LogCapture log;
    auto *op = SendToDeviceOperator::create({"VL21"}, "Recipe", file, true);
    op->setPollInterval(50);
    watch(op, &report, &context);
    QVERIFY(op->start());
    // Waits until the first poll has reached the server; from here on there are about 400 ms in
    // which further timer ticks find it unanswered.
    QTRY_COMPARE(requestsTo("inter/taskStatus"), 1);
    // The first reply is still on its way: the timer's polls start nothing.
    QTRY_VERIFY(log.contains("A status request is under way, no second one"));
    QCOMPARE(requestsTo("inter/taskStatus"), 1);
    QTRY_COMPARE(report.finished, 1);
    QCOMPARE(report.success, 1);
    // Two replies of 400 ms span some 16 ticks of the timer, yet only two requests went out.
    QCOMPARE(requestsTo("inter/taskStatus"), 2);
}

void TestFileOperators::stopWhilePolling()
{
    m_server.setReply("inter/downloadFile", CloudReply::ok2({{"taskId", 9}}));
    script({status({task(9, 10)})});
    QObject context;
    Report report;
    auto *op = ReceiveFromDeviceOperator::create("VL9", "Log", m_dir.filePath("log.txt"), false);
    op->setParent(&context);
    // A long interval, so that stop() falls between two polls, with no request on its way.
    op->setPollInterval(2000);
    watch(op, &report, &context);
    op->start();
    QTRY_VERIFY(report.messages.contains("等待设备上传"));
    QTRY_VERIFY(requestsTo("inter/taskStatus") >= 1);
    // Status 10 is a tenth of the middle third: 1/3 + 0.1/3, about 0.367. Seeing it proves that
    // the first reply has been handled and not just asked for.
    QTRY_VERIFY(report.progress.contains(1.0 / 3 + 0.1 / 3));
    op->stop();
    // With nothing in flight stop() ends the task before it returns, so no waiting is needed here.
    QCOMPARE(report.finished, 1);
    QCOMPARE(report.messages.last(), QStringLiteral("任务失败"));
    QTest::qWait(200);
    QCOMPARE(report.finished, 1);
}

void TestFileOperators::stopDuringARequest()
{
    CloudReply held = CloudReply::ok2({{"taskId", 9}});
    // The server keeps this reply back, so the request stays open for as long as the test needs
    // it.
    held.hold = true;
    m_server.setReply("inter/downloadFile", held);
    QObject context;
    Report report;
    auto *op = ReceiveFromDeviceOperator::create("VL9", "Log", m_dir.filePath("log.txt"), false);
    op->setParent(&context);
    watch(op, &report, &context);
    op->start();
    // stop() must meet a request the server has already received, not one still to be sent.
    QTRY_COMPARE(requestsTo("inter/downloadFile"), 1);
    op->stop();
    // Unlike in stopWhilePolling(), the end may come through the event loop, and the last message
    // is that of the cancelled request.
    QTRY_COMPARE(report.finished, 1);
    QCOMPARE(report.failed, 1);
    QCOMPARE(report.messages.last(), QStringLiteral("取消请求！"));
    // Drops the connection still held, so that it does not reach beyond this test.
    m_server.closeAll();
}

QTEST_MAIN(TestFileOperators)
#include "tst_fileoperators.moc"
