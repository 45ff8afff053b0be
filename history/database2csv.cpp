#include "history/database2csv.h"

#include "history/vlhistorywriter.h"

#include "core/untrusteddatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <QPair>
#include <QVector>

namespace {

constexpr int kAlarmWait = 800;
constexpr int kHistoryWait = 200;
constexpr int kAlarmChunk = 3000;

void removeFiles(const QStringList &files)
{
    for (const QString &file : files)
        QFile::remove(file);
}

// A group name as one part of a file name.
QString fileNamePart(const QString &name)
{
    QString part = name;
    for (QChar &c : part) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return part;
}

// The seconds since 1970 UTC that a CSV file shows as a time: the years 1 to 9999.
constexpr qint64 kFirstSecond = -62135596800LL;
constexpr qint64 kLastSecond = 253402300799LL;

// A QX alarm time: milliseconds as text, shown as UTC date and time; "---"
// for no time or one past the year 9999.
void alarmTime(const QString &millis, QString *date, QString *time)
{
    bool ok = false;
    const qulonglong seconds = millis.left(qMax(0, millis.size() - 3)).toULongLong(&ok);
    if (!ok || seconds == 0 || seconds > qulonglong(kLastSecond)) {
        *date = QStringLiteral("---");
        *time = QStringLiteral("---");
        return;
    }
    const QString text = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC)
                             .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    *date = text.section(QLatin1Char(' '), 0, 0);
    *time = text.section(QLatin1Char(' '), 1, 1);
}

// A QX sample time: milliseconds since 1970 UTC as UTC date and time between
// tabs; nothing between them for a time outside the years 1 to 9999.
QByteArray sampleTime(qint64 millis)
{
    const qint64 seconds = millis / 1000;
    if (seconds < kFirstSecond || seconds > kLastSecond)
        return QByteArrayLiteral("\t\t");
    return (QLatin1Char('\t')
            + QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))
            + QLatin1Char('\t'))
        .toUtf8();
}

// The shared opening of a received database: through the gate, and each
// table the conversion reads an ordinary table (the required ones present,
// the optional ones present or missing). False, with a warning, when it does
// not open or is refused; the database stays as it is.
bool openReceived(PanelDatabase &db, const QString &base, const char *who, const QStringList &required,
                  const QStringList &optional = QStringList())
{
    if (!db.open(base)) {
        qWarning() << who << "database open error!" << base << db.errorText();
        return false;
    }
    QString why = db.refusal(required, true);
    if (why.isEmpty())
        why = db.refusal(optional, false);
    if (!why.isEmpty()) {
        qWarning() << who << base << "is not converted:" << why;
        db.close();
        return false;
    }
    return true;
}

// Why reading and writing broke off, for the log.
QString brokeOff(const PanelDatabase &db, const PanelQuery &query, const OutputBudget &budget)
{
    if (db.budgetSpent())
        return QStringLiteral("reading it takes too long");
    if (budget.spent())
        return budget.refusal();
    return query.failed() ? query.errorText() : QStringLiteral("a CSV file is not written");
}

// The end of a conversion that ran to its end: the database goes, with any
// journal, -wal or -shm file beside it.
void removeReceived(PanelDatabase &db, const QString &base)
{
    db.close();
    UntrustedDatabase::removeFiles(base);
}

QStringList numberedTables(const QString &prefix, int count)
{
    QStringList tables;
    for (int n = 0; n < count; ++n)
        tables << prefix + QString::number(n);
    return tables;
}

} // namespace

DataBase2CSV::DataBase2CSV(QObject *parent)
    : QObject(parent)
{
}

DataBase2CSV::~DataBase2CSV() = default;

void DataBase2CSV::setFileString(const QString &path)
{
    qDebug() << "DataBase2CSV::setFileString " << path;
    m_filePath = path;
}

void DataBase2CSV::setHistoryTimeArea(uint start, uint end)
{
    qDebug() << "setHistoryTimeArea start == " << start << end;
    if (start != 0 && end != 0)
        m_timeArea = true;
    m_start = start;
    m_end = end;
}

void DataBase2CSV::complete(int code)
{
    emit signalComplete(code);
}

bool DataBase2CSV::takeBasePath(int waitMs, QString *basePath)
{
    const QString path = m_filePath;
    const int wait = m_wait >= 0 ? m_wait : waitMs;
    QDeadlineTimer deadline(wait);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMin<qint64>(100, deadline.remainingTime())));
        QThread::msleep(quint64(qMin<qint64>(10, qMax<qint64>(0, deadline.remainingTime()))));
    }
    *basePath = path.left(qMax(0, path.size() - 4));
    if (basePath->isEmpty())
        return false;
    if (QFileInfo::exists(*basePath))
        QFile::remove(*basePath);
    if (!QFile::rename(path, *basePath)) {
        qWarning() << "DataBase2CSV: Failed to rename the received database" << path << "to" << *basePath;
        return false;
    }
    return true;
}

int DataBase2CSV::saveVLAlarmdatatocsv()
{
    QString base;
    if (!takeBasePath(kAlarmWait, &base)) {
        complete(-1);
        return 0;
    }
    PanelDatabase db;
    if (!openReceived(db, base, "DataBase2CSV::saveVLAlarmtocsv", {QStringLiteral("hisalarm")})) {
        complete(-1);
        return 0;
    }
    PanelQuery query(db, QStringLiteral("select * from hisalarm"));
    if (!query.isValid()) {
        qWarning() << "DataBase2CSV::saveVLAlarmtocsv: Failed to read hisalarm" << query.errorText();
        complete(-1);
        return 1;
    }
    OutputBudget budget = OutputBudget::forDatabase(db.fileBytes());
    CsvFileWriter out(base + QStringLiteral(".csv"), &budget);
    if (!out.open()) {
        complete(-1);
        return 1;
    }
    const int columns = query.columnCount();
    for (int c = 0; c < columns; ++c)
        out.addCell(query.columnName(c), true);
    out.addRaw("\n");
    int rows = 0;
    while (!out.failed() && query.next()) {
        for (int c = 0; c < columns; ++c)
            query.addCellTo(out, c, true);
        out.addRaw("\n");
        if (++rows % kAlarmChunk == 0)
            out.flush();
    }
    if (query.failed() || !out.commit()) {
        qWarning() << "DataBase2CSV::saveVLAlarmtocsv: Failed to convert" << base << brokeOff(db, query, budget);
        out.cancel();
        complete(-1);
        return 1;
    }
    removeReceived(db, base);
    complete(0);
    return 1;
}

int DataBase2CSV::saveVLHisdatatocsv()
{
    QString base;
    if (!takeBasePath(kHistoryWait, &base)) {
        complete(-1);
        return 0;
    }
    VLHistoryWriter writer(base, [base](int n) { return base + QString::number(n) + QStringLiteral(".csv"); });
    if (m_timeArea) {
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        writer.setRange(QDateTime::fromSecsSinceEpoch(m_start).toString(format),
                        QDateTime::fromSecsSinceEpoch(m_end).toString(format));
    }
    switch (writer.run()) {
    case VLHistoryWriter::OpenFailed:
        qWarning() << "DataBase2CSV::saveVLHisdatatocsv database open error!" << writer.errorText();
        complete(-1);
        return 0;
    case VLHistoryWriter::NoTables:
        qWarning() << "DataBase2CSV::saveVLHisdatatocsv: No history table in" << base;
        complete(-2);
        return 1;
    case VLHistoryWriter::Refused:
        qWarning() << "DataBase2CSV::saveVLHisdatatocsv:" << base << "is not converted:" << writer.errorText();
        complete(-1);
        return 1;
    case VLHistoryWriter::WriteFailed:
        qWarning() << "DataBase2CSV::saveVLHisdatatocsv: Failed to convert" << base << writer.errorText();
        removeFiles(writer.writtenFiles());
        complete(-1);
        return 1;
    case VLHistoryWriter::Done:
        break;
    }
    complete(0);
    return 1;
}

bool DataBase2CSV::saveQXAlarmtocsv()
{
    QString base;
    const bool renamed = takeBasePath(kAlarmWait, &base);
    if (base.isEmpty()) {
        qWarning() << "DataBase2CSV::saveQXAlarmtocsv " << "filepath = " << m_filePath;
        complete(-1);
        return false;
    }
    if (!renamed) {
        complete(-1);
        return false;
    }
    PanelDatabase db;
    if (!openReceived(db, base, "DataBase2CSV::saveQXAlarmtocsv", {QStringLiteral("dataAlarm")},
                      {QStringLiteral("alarmLan"), QStringLiteral("alarmText")})) {
        complete(-1);
        return false;
    }
    auto readFailed = [&](const PanelQuery &query) {
        qWarning() << "DataBase2CSV::saveQXAlarmtocsv:" << base << "is not converted:"
                   << (db.budgetSpent() ? QStringLiteral("reading it takes too long") : query.errorText());
        complete(-1);
        return false;
    };

    qint64 language = 0;
    if (db.table(QStringLiteral("alarmLan")) == UntrustedDatabase::Table::Ordinary) {
        PanelQuery lan(db, QStringLiteral("select * from alarmLan"));
        if (lan.next() && lan.columnCount() >= 2)
            language = lan.integer(1);
        if (lan.failed())
            return readFailed(lan);
    }
    // The first text of each key and language, in table order, as it goes
    // into the file.
    using AlarmKey = QPair<QPair<qint64, qint64>, qint64>;
    QHash<AlarmKey, QByteArray> texts;
    if (db.table(QStringLiteral("alarmText")) == UntrustedDatabase::Table::Ordinary) {
        PanelQuery text(db, QStringLiteral("select * from alarmText"));
        while (text.next()) {
            if (text.columnCount() < 5)
                continue;
            const AlarmKey key = qMakePair(qMakePair(text.integer(1), text.integer(2)), text.integer(3));
            if (!texts.contains(key))
                texts.insert(key, CsvFileWriter::quotedCell(text.text(4).toUtf8()));
        }
        if (text.failed())
            return readFailed(text);
    }

    PanelQuery alarms(db, QStringLiteral("select * from dataAlarm order by nDateTime  asc"));
    if (!alarms.isValid()) {
        qWarning() << "DataBase2CSV::saveQXAlarmtocsv: Failed to read dataAlarm" << alarms.errorText();
        complete(-1);
        return false;
    }
    OutputBudget budget = OutputBudget::forDatabase(db.fileBytes());
    CsvFileWriter out(base + QStringLiteral(".csv"), &budget);
    if (!out.open()) {
        complete(-1);
        return false;
    }
    out.addRaw(QStringLiteral("id,时间,日期,清除报警日期,清除报警时间,消息\r\n").toUtf8());
    int n = 1;
    bool ok = true;
    while (!out.failed() && alarms.next()) {
        if (alarms.columnCount() < 4) {
            qWarning() << "DataBase2CSV::saveQXAlarmtocsv: dataAlarm has too few columns" << alarms.columnCount();
            ok = false;
            break;
        }
        QString date, time, clearDate, clearTime;
        alarmTime(alarms.text(3), &date, &time);
        alarmTime(alarms.columnCount() > 4 ? alarms.text(4) : QString(), &clearDate, &clearTime);
        out.addRaw(QByteArray::number(n));
        out.addRaw(",");
        out.addCell(time, true);
        out.addCell(date, true);
        out.addCell(clearDate, true);
        out.addCell(clearTime, true);
        out.addRaw(texts.value(qMakePair(qMakePair(alarms.integer(1), alarms.integer(2)), language)));
        out.addRaw("\r\n");
        ++n;
        if (n % kAlarmChunk == 0)
            out.flush();
    }
    if (!ok || alarms.failed() || !out.commit()) {
        if (ok)
            qWarning() << "DataBase2CSV::saveQXAlarmtocsv: Failed to convert" << base << brokeOff(db, alarms, budget);
        out.cancel();
        complete(-1);
        return false;
    }
    removeReceived(db, base);
    complete(0);
    return true;
}

namespace {

// The language 0 texts of one column of a recipe table by the group id in
// its second column, in table order; with a flag column, only the rows whose
// flag is "0". False when the reading broke off.
bool recipeTexts(const PanelDatabase &db, const QString &table, int textColumn, int flagColumn,
                 QHash<QString, QStringList> *texts)
{
    PanelQuery q(db, QStringLiteral("select * from %1 where nLanguageId = '0'").arg(table));
    while (q.next()) {
        if (q.columnCount() > textColumn && (flagColumn < 0 || q.utf8(flagColumn) == "0"))
            (*texts)[q.text(1)] << q.text(textColumn);
    }
    // A table that cannot be read gives no texts.
    return !(q.isValid() && q.failed()) && !db.budgetSpent();
}

// One recipe's element values: the value text split at every ",", empty
// values kept, held as the text and the end of each value in it.
struct RecipeValues {
    QByteArray text;
    QVector<int> ends;

    explicit RecipeValues(const QByteArray &utf8)
        : text(utf8)
    {
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == ',')
                ends << i;
        }
        ends << text.size();
    }
    int count() const { return ends.size(); }
    QByteArray value(int k) const
    {
        const int start = k == 0 ? 0 : ends.at(k - 1) + 1;
        return QByteArray::fromRawData(text.constData() + start, ends.at(k) - start);
    }
};

// The recipes of one values table, in "nRecipeId" order; none when the
// table cannot be read. False when the reading broke off.
bool recipeValues(const PanelDatabase &db, const QString &table, QVector<RecipeValues> *lists)
{
    PanelQuery q(db, QStringLiteral("select * from ") + PanelDatabase::quotedName(table)
                         + QStringLiteral(" order by nRecipeId asc"));
    while (q.next()) {
        // As a text cell reads: bytes that are no UTF-8 come out as U+FFFD.
        if (q.columnCount() >= 3)
            lists->append(RecipeValues(q.text(2).toUtf8()));
    }
    return !(q.isValid() && q.failed()) && !db.budgetSpent();
}

// A table name as SQLite compares names: ASCII letters without case.
QString sqlName(const QString &name)
{
    QString folded = name;
    for (QChar &c : folded) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(ushort(c.unicode() + ('a' - 'A')));
    }
    return folded;
}

// One group's file: the header of its recipe names, then one line per
// element with the element's value of each recipe that has one. False when
// it is not written whole (nothing of it stays).
bool writeRecipeFile(const QString &path, const QStringList &names, const QStringList &elements,
                     const QVector<RecipeValues> &lists, OutputBudget *budget)
{
    CsvFileWriter out(path, budget);
    if (!out.open())
        return false;
    out.addRaw((QStringLiteral("元素名称,") + names.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
    // Row k holds the k-th value of every list that has one, in list order;
    // a list leaves the rows once it has none left, so the work follows the
    // cells written.
    QVector<int> open;
    for (int i = 0; i < lists.size(); ++i)
        open << i;
    for (int k = 0; k < elements.size() && !out.failed(); ++k) {
        out.addCell(elements.at(k), false);
        int kept = 0;
        for (int j = 0; j < open.size() && !out.failed(); ++j) {
            const RecipeValues &values = lists.at(open.at(j));
            out.addCell(values.value(k), false);
            if (values.count() > k + 1)
                open[kept++] = open.at(j);
        }
        open.resize(kept);
        out.addRaw("\r\n");
    }
    if (out.failed() || !out.commit()) {
        out.cancel();
        return false;
    }
    return true;
}

} // namespace

bool DataBase2CSV::saveQXRecipetocsv()
{
    QString base;
    const bool renamed = takeBasePath(kAlarmWait, &base);
    if (base.isEmpty() || !renamed) {
        complete(-1);
        return false;
    }
    PanelDatabase db;
    if (!db.open(base)) {
        qWarning().noquote() << "database2csv saveQXRecipetocsv "
                             << QStringLiteral("QSqlDatabase error: %1").arg(db.errorText());
        complete(-1);
        return false;
    }
    QStringList written;
    auto fail = [&](const QString &why) {
        qWarning() << "DataBase2CSV::saveQXRecipetocsv:" << base << "is not converted:" << why;
        removeFiles(written);
        complete(-1);
        return false;
    };
    auto readFailed = [&](const QString &why) {
        return fail(db.budgetSpent() ? QStringLiteral("reading it takes too long") : why);
    };
    QString why = db.refusal({QStringLiteral("recipeCollectGroup")}, true);
    if (why.isEmpty())
        why = db.refusal({QStringLiteral("recipeNameML"), QStringLiteral("recipeElemML")}, false);
    if (!why.isEmpty())
        return fail(why);

    // The groups first. Each file is written once, for the last row that
    // names it: a later row would replace what an earlier one wrote.
    struct Group {
        QString id;
        QString path;
    };
    QVector<Group> groups;
    {
        PanelQuery q(db, QStringLiteral("select * from recipeCollectGroup"));
        if (!q.isValid())
            return readFailed(q.errorText());
        while (q.next()) {
            if (q.columnCount() < 4)
                return fail(QStringLiteral("recipeCollectGroup has too few columns"));
            groups.append({q.text(1), base + fileNamePart(q.text(2)) + QStringLiteral(".csv")});
        }
        if (q.failed() || db.budgetSpent())
            return readFailed(q.errorText());
    }
    if (groups.isEmpty()) {
        qWarning() << "DataBase2CSV::saveQXRecipetocsv: No recipe group in" << base;
        complete(-2);
        return false;
    }
    // The files by values table and by group id: each table is read once,
    // however many rows name its group or a group that differs only in case.
    struct IdFiles {
        QString id;
        QStringList paths;
    };
    struct TableFiles {
        QString table;
        QVector<IdFiles> ids;
    };
    QVector<TableFiles> tables;
    {
        QHash<QString, int> lastOfPath;
        for (int i = 0; i < groups.size(); ++i)
            lastOfPath.insert(groups.at(i).path, i);
        QHash<QString, int> tableAt;
        QHash<QString, int> idAt;
        for (int i = 0; i < groups.size(); ++i) {
            const Group &group = groups.at(i);
            if (lastOfPath.value(group.path) != i)
                continue;
            const QString table = QStringLiteral("recipegroup") + group.id;
            auto t = tableAt.constFind(sqlName(table));
            if (t == tableAt.constEnd()) {
                t = tableAt.insert(sqlName(table), tables.size());
                tables.append({table, {}});
            }
            QVector<IdFiles> &ids = tables[t.value()].ids;
            auto id = idAt.constFind(group.id);
            if (id == idAt.constEnd()) {
                idAt.insert(group.id, ids.size());
                ids.append({group.id, {group.path}});
            } else {
                ids[id.value()].paths << group.path;
            }
        }
    }
    groups.clear();
    for (const TableFiles &t : qAsConst(tables)) {
        if (db.table(t.table, &why) == UntrustedDatabase::Table::Refused)
            return fail(why);
    }

    QHash<QString, QStringList> groupNames;
    QHash<QString, QStringList> groupElements;
    if (!recipeTexts(db, QStringLiteral("recipeNameML"), 4, -1, &groupNames)
        || !recipeTexts(db, QStringLiteral("recipeElemML"), 6, 5, &groupElements))
        return readFailed(QStringLiteral("a name table breaks off"));

    OutputBudget budget = OutputBudget::forDatabase(db.fileBytes());
    for (const TableFiles &t : qAsConst(tables)) {
        QVector<RecipeValues> lists;
        if (!recipeValues(db, t.table, &lists))
            return readFailed(QStringLiteral("\"%1\" breaks off").arg(t.table));
        for (const IdFiles &id : t.ids) {
            const QStringList names = groupNames.value(id.id);
            const QStringList elements = groupElements.value(id.id);
            for (const QString &path : id.paths) {
                if (!writeRecipeFile(path, names, elements, lists, &budget))
                    return fail(budget.spent() ? budget.refusal() : QStringLiteral("\"%1\" is not written").arg(path));
                written << path;
            }
        }
    }
    removeReceived(db, base);
    complete(0);
    return true;
}

bool DataBase2CSV::saveQXHisdatatocsv()
{
    qDebug() << "DataBase2CSV::saveQXHisdatatocsv()";
    QString base;
    if (!takeBasePath(kHistoryWait, &base)) {
        complete(-1);
        return false;
    }
    const QStringList tables = numberedTables(QStringLiteral("dataCollect"), 4);
    PanelDatabase db;
    if (!openReceived(db, base, "DataBase2CSV::saveQXHisdatatocsv", {}, tables)) {
        complete(-1);
        return false;
    }
    OutputBudget budget = OutputBudget::forDatabase(db.fileBytes());
    bool found = false;
    QStringList written;
    for (int n = 0; n < 4; ++n) {
        const QString &table = tables.at(n);
        if (db.table(table) != UntrustedDatabase::Table::Ordinary)
            continue;
        found = true;
        PanelQuery query(db, QStringLiteral("select * from ") + table);
        if (!query.isValid())
            continue;
        const int columns = query.columnCount();
        if (columns < 2) {
            qWarning() << "DataBase2CSV::saveQXHisdatatocsv: Too few columns in" << table << columns;
            removeFiles(written);
            complete(-1);
            return false;
        }
        CsvFileWriter out(base + QString::number(n) + QStringLiteral(".csv"), &budget);
        if (!out.open()) {
            removeFiles(written);
            complete(-1);
            return false;
        }
        for (int c = 0; c < columns; ++c)
            out.addCell(query.columnName(c), true);
        out.addRaw("\n");
        const int chunk = VLHistoryWriter::chunkRows(columns);
        int rows = 0;
        while (!out.failed() && query.next()) {
            out.addCell(query.utf8(0), true);
            out.addCell(sampleTime(query.integer(1)), true);
            for (int c = 2; c < columns; ++c)
                query.addCellTo(out, c, true);
            out.addRaw("\n");
            if (++rows % chunk == 0)
                out.flush();
        }
        if (query.failed() || !out.commit()) {
            qWarning() << "DataBase2CSV::saveQXHisdatatocsv: Failed to convert" << base << brokeOff(db, query, budget);
            out.cancel();
            removeFiles(written);
            complete(-1);
            return false;
        }
        written << out.path();
    }
    if (!found) {
        complete(-2);
        return false;
    }
    removeReceived(db, base);
    complete(0);
    return true;
}
