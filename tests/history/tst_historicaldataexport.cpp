/*
 * Checks the CSV export of history rows, both for rows already in the model and for runs that
 * fetch the remaining pages from a local test server. Qt Test runs initTestCase() first, which
 * starts that server and directs client requests to it. Most tests then fill a fresh model, attach
 * an Outcome to a new operator, call start(), and compare the recorded signals and the file in the
 * shared temporary folder. Operators created with new and no parent are left to delete themselves,
 * so the tests rely on the spies rather than on the operator afterwards.
 */
#include "history/historicaldataexportoperator.h"
#include "history/smarthistoricaldatamodel.h"

#include "cloud/clientrequest.h"
#include "cloud/listhistoricaldataoperator.h"

#include "tests/history/historytest.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/historypager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// Built during static initialisation, so its constructor runs before QTEST_MAIN creates the
// application object.
static const TestSupport::Fixture fixture;

using namespace historytest;

namespace {

// What an export run reported.
struct Outcome
{
    // Spies record only from the moment they connect, and an export can finish inside start(), so
    // build this before calling start(). The recorded signals stay readable after the operator has
    // deleted itself.
    explicit Outcome(HistoricalDataExportOperator *op)
        : success(op, &BusinessOperator::success)
        , failed(op, &BusinessOperator::failed)
        , finished(op, &BusinessOperator::finished)
        , progress(op, &BusinessOperator::progress)
        , message(op, &BusinessOperator::message)
    {
    }
    QSignalSpy success;
    QSignalSpy failed;
    QSignalSpy finished;
    QSignalSpy progress;
    QSignalSpy message;
    // Only the last message is returned; a null string means that none was sent.
    QString text() const { return message.isEmpty() ? QString() : message.last().at(0).toString(); }
};

// A missing file and an empty one both give an empty array, so tests for a removed file use
// QFile::exists() instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Uses local time, so expected dates follow the time zone of the machine instead of being fixed
// strings.
QString dateOf(int t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString("yyyy-MM-dd");
}

QString timeOf(int t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString("HH:mm:ss");
}

// Lowers the largest file this process may write for as long as it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit fails with an error that the export can report, so this must come before the
        // limit is lowered.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        // Only the soft limit changes. The hard limit stays as it was, which lets the destructor
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so that the old signal handler never meets the lowered limit.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class tst_HistoricalDataExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadedRows_data();
    void loadedRows();
    void loadAllAppendsPages();
    void loadAllWithEverythingLoaded();
    void pageFailsForGood();
    void writeErrorFails();
    void cannotOpen();
    void cancelRemovesFile();
    void modelGone();
    void notRunning();
    void accessors();

private:
    // The model receives pointers taken from vars, so callers declare vars before the model and it
    // is destroyed after it.
    void prepare(SmartHistoricalDataModel &model, const Variables &vars);
    CloudServer m_server;
    // Shared by all tests and removed with the test object; tests keep apart by using different
    // file names.
    QTemporaryDir m_dir;
};

void tst_HistoricalDataExport::initTestCase()
{
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    QVERIFY(m_dir.isValid());
}

void tst_HistoricalDataExport::prepare(SmartHistoricalDataModel &model, const Variables &vars)
{
    model.clear();
    model.setVars(vars.pointers());
    model.setSn(QStringLiteral("QX0002"));
    model.setBeginTime(QDateTime::fromSecsSinceEpoch(0));
    model.setEndTime(QDateTime::fromSecsSinceEpoch(2000000000));
}

void tst_HistoricalDataExport::loadedRows_data()
{
    QTest::addColumn<HistoricalDataModel::Batch>("values");
    QTest::addColumn<QList<QStringList>>("lines");
    const QStringList header{"", "日期", "时间", "c1", "c2"};
    QTest::newRow("no rows") << HistoricalDataModel::Batch() << QList<QStringList>{header};
    // Rows come out newest first. The row at 200 has no c1 and shows "1.5" from the older row at
    // 100, while the c2 of row 100 stays empty because nothing older exists.
    QTest::newRow("fill down") << batch({{100, {{1, "1.5"}}}, {200, {{2, "7"}}}})
                               << QList<QStringList>{header,
                                                     {"1", dateOf(200), timeOf(200), "1.5", "7"},
                                                     {"2", dateOf(100), timeOf(100), "1.5", ""}};
    // Commas and line breaks stay inside the quoted field, and inner quotes are doubled: a,"b" is
    // written as "a,""b""".
    QTest::newRow("quotes and commas") << batch({{300, {{1, "a,\"b\""}, {2, "x\r\ny"}}}})
                                       << QList<QStringList>{header, {"1", dateOf(300), timeOf(300), "a,\"b\"", "x\r\ny"}};

    // Long runs of empty cells across the writer's chunks of rows: each empty
    // cell shows the nearest older value, and the row numbers run on.
    {
        const int rows = 4500;
        QList<QPair<int, QList<QPair<int, QString>>>> cells;
        for (int r = 0; r < rows; ++r) {
            const int t = 10000 + r;
            QList<QPair<int, QString>> values;
            // Sets c1 at r = 5, 1705 and 3405 only, leaving runs of 1699 empty cells between
            // values and nothing to fill the five oldest rows.
            if (r % 1700 == 5)
                values << qMakePair(1, QString::number(r));
            // The first c2 value is at r = 3003, so all older rows keep an empty c2.
            if (r > 3000 && r % 7 == 0)
                values << qMakePair(2, QStringLiteral("v%1").arg(r));
            cells << qMakePair(t, values);
        }
        // Newest first; older values fill the empty cells above them.
        QList<QStringList> expected{header};
        // c1 and c2 carry the latest value while the loop walks from oldest to newest, and
        // prepend() turns the order round. The newest row, r = 4499, ends up with "3405" and
        // "v4494".
        QString c1;
        QString c2;
        QList<QStringList> body;
        for (int r = 0; r < rows; ++r) {
            const int t = 10000 + r;
            for (const auto &value : cells.at(r).second)
                (value.first == 1 ? c1 : c2) = value.second;
            body.prepend({QString(), dateOf(t), timeOf(t), c1, c2});
        }
        // Numbering has to wait until the order is reversed: r = 4499 gets 1 and r = 0 gets 4500.
        for (int i = 0; i < body.size(); ++i) {
            body[i][0] = QString::number(i + 1);
            expected << body.at(i);
        }
        QTest::newRow("runs across chunks") << batch(cells) << expected;
    }
}

void tst_HistoricalDataExport::loadedRows()
{
    QFETCH(HistoricalDataModel::Batch, values);
    QFETCH(QList<QStringList>, lines);
    Variables vars(2);
    SmartHistoricalDataModel model;
    prepare(model, vars);
    model.append(values);
    const QString path = m_dir.filePath(QStringLiteral("loaded.csv"));
    // Every data row uses the same path, so a file left by the previous one must not pass as this
    // result.
    QFile::remove(path);
    auto *op = new HistoricalDataExportOperator(path, &model, false, nullptr);
    Outcome outcome(op);
    QPointer<HistoricalDataExportOperator> guard(op);
    QVERIFY(op->start());
    // Checked without running the event loop: exporting loaded rows completes within start().
    QCOMPARE(outcome.success.count(), 1);
    QCOMPARE(outcome.finished.count(), 1);
    QTRY_VERIFY(!guard); // deletes itself
    QString expected;
    for (const QStringList &line : lines) {
        QStringList quoted;
        // The field is a copy because replace() changes the string in place.
        for (QString field : line)
            quoted << "\"" + field.replace("\"", "\"\"") + "\"";
        expected += quoted.join(",") + "\r\n";
    }
    // The file is expected in the local 8-bit encoding, which matters for the Chinese header.
    QCOMPARE(readAll(path), expected.toLocal8Bit());
}

void tst_HistoricalDataExport::loadAllAppendsPages()
{
    HistoryPager pager(&m_server);
    pager.setSamples(HistoryPager::table({1}, 1000, 10, 450));
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars);
    model.reqeustNewData();
    QTRY_COMPARE(model.rowCount(), 200);
    // Rows can be visible before the list operator has stopped, so wait for it to be idle before
    // exporting.
    QTRY_VERIFY(!model.listDataOperator()->isRunning());
    model.setMaxRowSize(300); // the first page is dropped while loading
    const QString path = m_dir.filePath(QStringLiteral("all.csv"));
    auto *op = new HistoricalDataExportOperator(path, &model, true, nullptr);
    Outcome outcome(op);
    QVERIFY(op->start());
    // The export switches automatic requests on for its run and afterwards restores the earlier
    // setting, here off.
    QVERIFY(model.isAutoRequest());
    QTRY_COMPARE(outcome.finished.count(), 1);
    QCOMPARE(outcome.success.count(), 1);
    QVERIFY(!model.isAutoRequest());
    QVERIFY(outcome.progress.count() >= 3);
    const QList<QByteArray> lines = readAll(path).split('\n');
    // Row numbers must run to 450 although the model drops rows on the way, so each page has to
    // reach the file before it is discarded.
    QCOMPARE(lines.size(), 452); // header, 450 rows, the empty rest after the last line end
    for (int i = 1; i <= 450; ++i) {
        const QByteArray expected = "\"" + QByteArray::number(i) + "\",";
        QVERIFY2(lines.at(i).startsWith(expected), lines.at(i).constData());
    }
    QVERIFY(lines.at(450).contains("\"1.0\""));
    // Pages hold 200, 200 and 50 rows. The second makes 400, over the limit of 300, so the first
    // page goes; the remaining 200 plus 50 give 250.
    QCOMPARE(model.rowCount(), 250);
}

void tst_HistoricalDataExport::loadAllWithEverythingLoaded()
{
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars);
    model.append(batch({{10, {{1, "a"}}}, {20, {{1, "b"}}}}));
    // An empty batch marks the end of the data, so the load-all export has nothing to request and
    // succeeds within start().
    model.append(HistoricalDataModel::Batch());
    QVERIFY(model.isAllDataGot());
    const QString path = m_dir.filePath(QStringLiteral("done.csv"));
    auto *op = new HistoricalDataExportOperator(path, &model, true, nullptr);
    Outcome outcome(op);
    QVERIFY(op->start());
    QCOMPARE(outcome.success.count(), 1);
    QCOMPARE(readAll(path).count("\r\n"), 3);
}

void tst_HistoricalDataExport::pageFailsForGood()
{
    HistoryPager pager(&m_server);
    pager.setSamples(HistoryPager::table({1}, 1000, 10, 450));
    // Pages count from 0, so the first 200 rows arrive and the second page fails.
    pager.failPage(1);
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars);
    const QString path = m_dir.filePath(QStringLiteral("failing.csv"));
    auto *op = new HistoricalDataExportOperator(path, &model, true, nullptr);
    Outcome outcome(op);
    QSignalSpy modelFailed(&model, &SmartHistoricalDataModel::requestFailed);
    QVERIFY(op->start());
    QTRY_COMPARE(outcome.finished.count(), 1);
    QCOMPARE(outcome.failed.count(), 1);
    QCOMPARE(modelFailed.count(), 1);
    QCOMPARE(outcome.text(), modelFailed.at(0).at(0).toString());
    // The first page had already arrived, yet a failed run leaves no partial file, while the model
    // keeps its 200 rows.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!model.isAutoRequest());
    QCOMPARE(model.rowCount(), 200);
}

void tst_HistoricalDataExport::writeErrorFails()
{
    Variables vars(3);
    SmartHistoricalDataModel model;
    prepare(model, vars);
    HistoricalDataModel::Batch values;
    // Dates and times alone take 18 characters a row, at least 36000 bytes for 2000 rows, far
    // above the 4096 allowed below.
    for (int t = 0; t < 2000; ++t)
        values[t] = {{1, record(t, 1, "value-of-one")}, {2, record(t, 2, "value-of-two")}};
    model.append(values);
    const QString path = m_dir.filePath(QStringLiteral("full.csv"));
    auto *op = new HistoricalDataExportOperator(path, &model, false, nullptr);
    Outcome outcome(op);
    {
        // The limit covers every file the process writes, so the block ends it before the
        // remaining checks.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        QVERIFY(!op->start());
    }
    QCOMPARE(outcome.success.count(), 0);
    QCOMPARE(outcome.failed.count(), 1);
    QVERIFY(outcome.text().startsWith(QStringLiteral("文件写入失败")));
    QVERIFY(outcome.text() != QStringLiteral("表格数据导出成功"));
    QVERIFY(!QFile::exists(path));
}

void tst_HistoricalDataExport::cannotOpen()
{
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars);
    // A folder given as the file, and a file in a folder that does not exist.
    for (const QString &path : {m_dir.path(), m_dir.filePath(QStringLiteral("missing/x.csv"))}) {
        auto *op = new HistoricalDataExportOperator(path, &model, false, nullptr);
        Outcome outcome(op);
        // Must be registered before start(); the test also fails if the warning never appears.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("HistoricalDataExportOperator::openFile: Failed to open file " + path));
        QVERIFY(!op->start());
        QCOMPARE(outcome.failed.count(), 1);
        QCOMPARE(outcome.text(), QStringLiteral("文件打开失败\r\n") + path);
    }
    // Cleaning up after a failed open must not delete the folder that was passed as the file name.
    QVERIFY(QDir(m_dir.path()).exists());
}

void tst_HistoricalDataExport::cancelRemovesFile()
{
    HistoryPager pager(&m_server);
    pager.setSamples(HistoryPager::table({1}, 1000, 10, 450));
    // Leaves the second page unanswered, which keeps the export running until stop() is called.
    pager.holdPage(1);
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars);
    // Starting with automatic requests on shows that the old value is restored, not merely
    // switched off.
    model.setAutoRequest(true);
    const QString path = m_dir.filePath(QStringLiteral("cancel.csv"));
    auto *op = new HistoricalDataExportOperator(path, &model, true, nullptr);
    Outcome outcome(op);
    QVERIFY(op->start());
    QTRY_COMPARE(pager.pagesAsked(), (QList<int>{0, 1}));
    QVERIFY(QFile::exists(path));
    QVERIFY(op->stop());
    QCOMPARE(outcome.finished.count(), 0); // ends on the next turn
    QTRY_COMPARE(outcome.finished.count(), 1);
    QCOMPARE(outcome.failed.count(), 1);
    QCOMPARE(outcome.text(), QStringLiteral("取消操作"));
    QVERIFY(!QFile::exists(path));
    QVERIFY(model.isAutoRequest()); // restored
    m_server.closeAll();
}

void tst_HistoricalDataExport::modelGone()
{
    auto *model = new SmartHistoricalDataModel;
    const QString path = m_dir.filePath(QStringLiteral("gone.csv"));
    auto *op = new HistoricalDataExportOperator(path, model, false, nullptr);
    // The operator has to notice that its model was destroyed before start() and fail instead of
    // using a dangling pointer.
    delete model;
    Outcome outcome(op);
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataExportOperator::checkModel: The dataModel is nullptr");
    QVERIFY(!op->start());
    QCOMPARE(outcome.text(), QStringLiteral("数据模型指针为空"));
    QVERIFY(!QFile::exists(path));
}

void tst_HistoricalDataExport::notRunning()
{
    SmartHistoricalDataModel model;
    // Safe on the stack only because it is never started, as a finished run deletes the operator.
    // Its destructor also detaches it from the parent.
    HistoricalDataExportOperator op(m_dir.filePath(QStringLiteral("idle.csv")), &model, false, this);
    QTest::ignoreMessage(QtWarningMsg,
                         "HistoricalDataExportOperator::writeToFile: This function can only working in running state");
    QVERIFY(!op.writeToFile(QModelIndex(), 0, 0, true, true));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("idle.csv"))));
}

void tst_HistoricalDataExport::accessors()
{
    SmartHistoricalDataModel model;
    HistoricalDataExportOperator op(QStringLiteral("a.csv"), &model, false, this);
    QCOMPARE(op.model(), &model);
    QCOMPARE(op.fileName(), QStringLiteral("a.csv"));
    op.setFileName(QStringLiteral("b.csv"));
    QCOMPARE(op.fileName(), QStringLiteral("b.csv"));
    op.setLoadAll(true);
    QVERIFY(op.isLoadAll());
    op.setModel(nullptr);
    QVERIFY(!op.model());
    QCOMPARE(op.rowNumber(), 0);
}

// The moc output is included below because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_MAIN(tst_HistoricalDataExport)
#include "tst_historicaldataexport.moc"
