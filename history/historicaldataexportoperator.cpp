/*
 * Copies a model's rows into a CSV file, in one pass or as further pages arrive. run() writes the
 * header and the rows already held, then either succeeds at once or, for a load-all run, hooks the
 * model's signals and returns. Each later page reaches the same five-argument writeToFile(), which
 * carries the row number on. finishAct() undoes the hooks, restores the model's auto-request
 * setting, closes the file and removes it unless the export succeeded.
 */
#include "history/historicaldataexportoperator.h"

#include "history/smarthistoricaldatamodel.h"

#include "cloud/businessoperator_p.h"
#include "core/csvcodec.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <climits>

namespace {

constexpr int kChunkRows = 2000;

} // namespace

class HistoricalDataExportOperatorPrivate : public BusinessOperatorPrivate
{
public:
    HistoricalDataExportOperatorPrivate(BusinessOperator *owner, const QString &filePath)
        : BusinessOperatorPrivate(owner)
        , file(filePath)
    {
    }

    QFile file;
    // Not owned; turns null by itself when the model is deleted, which is what checkModel() tests.
    QPointer<SmartHistoricalDataModel> model;
    bool loadAll = false;
    bool savedAutoRequest = false;
    int rowNumber = 0;
    // The connections to the model made for a load-all run.
    QList<QMetaObject::Connection> connections;
    bool autoRequestChanged = false;
    // Whether this export opened (and so replaced) the file.
    bool opened = false;
};

HistoricalDataExportOperator::HistoricalDataExportOperator(const QString &filePath, SmartHistoricalDataModel *model,
                                                           bool loadAll, QObject *parent)
    : BusinessOperator(new HistoricalDataExportOperatorPrivate(this, filePath), parent)
{
    dd()->model = model;
    dd()->loadAll = loadAll;
}

HistoricalDataExportOperator::~HistoricalDataExportOperator() = default;

HistoricalDataExportOperatorPrivate *HistoricalDataExportOperator::dd() const
{
    return static_cast<HistoricalDataExportOperatorPrivate *>(d.get());
}

SmartHistoricalDataModel *HistoricalDataExportOperator::model() const
{
    return dd()->model;
}

void HistoricalDataExportOperator::setModel(SmartHistoricalDataModel *model)
{
    dd()->model = model;
}

bool HistoricalDataExportOperator::isLoadAll() const
{
    return dd()->loadAll;
}

void HistoricalDataExportOperator::setLoadAll(bool loadAll)
{
    dd()->loadAll = loadAll;
}

QString HistoricalDataExportOperator::fileName() const
{
    return dd()->file.fileName();
}

void HistoricalDataExportOperator::setFileName(const QString &fileName)
{
    if (dd()->file.fileName() == fileName)
        return;
    // QFile must not be given a new name while it is open.
    if (dd()->file.isOpen())
        dd()->file.close();
    dd()->file.setFileName(fileName);
}

int HistoricalDataExportOperator::rowNumber() const
{
    return dd()->rowNumber;
}

void HistoricalDataExportOperator::failWith(const QString &text)
{
    setFailedMessage(text);
    failedAct();
}

bool HistoricalDataExportOperator::openFile()
{
    QFile &file = dd()->file;
    // An open file is kept as it is: later pages pass here again, and a second open would truncate
    // the rows already written.
    if (file.isOpen())
        return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "HistoricalDataExportOperator::openFile: Failed to open file " + file.fileName();
        failWith(tr("文件打开失败") + QStringLiteral("\r\n") + file.fileName());
        return false;
    }
    dd()->opened = true;
    return true;
}

bool HistoricalDataExportOperator::checkModel()
{
    if (dd()->model)
        return true;
    qWarning() << "HistoricalDataExportOperator::checkModel: The dataModel is nullptr";
    failWith(tr("数据模型指针为空"));
    return false;
}

// The operator must already be in the running state, since writeToFile() refuses to work
// otherwise. A load-all run returns true while still going and ends later, through one of the
// connections below, a failed write or a stop.
bool HistoricalDataExportOperator::run()
{
    HistoricalDataExportOperatorPrivate *p = dd();
    if (!openFile() || !checkModel())
        return false;
    SmartHistoricalDataModel *model = p->model;
    p->savedAutoRequest = model->isAutoRequest();
    p->rowNumber = 0;
    // An empty model gives last = -1, which still writes the header line.
    if (!writeToFile(QModelIndex(), 0, model->rowCount() - 1, true, true))
        return false;
    if (p->loadAll && !model->isAllDataGot()) {
        emit progress(model->currentProgress());
        // Hooked up after the held rows are written and before the next page is asked for, so no
        // row goes out twice and no page is missed.
        p->connections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                  qOverload<const QModelIndex &, int, int>(&HistoricalDataExportOperator::writeToFile));
        p->connections << connect(model, &SmartHistoricalDataModel::allDataGot, this,
                                  qOverload<>(&HistoricalDataExportOperator::successAct));
        p->connections << connect(model, &SmartHistoricalDataModel::progress, this, &BusinessOperator::progress);
        // A page that fails for good ends the export; it never stays running.
        p->connections << connect(model, &SmartHistoricalDataModel::requestFailed, this, [this](const QString &text) {
            qWarning().noquote() << "HistoricalDataExportOperator: The model failed to load a page:" << text;
            if (isRunning())
                failWith(text);
        });
        // QPointers are cleared before destroyed() is sent, so checkModel() finds null here and
        // fails the run with its message.
        p->connections << connect(model, &QObject::destroyed, this, [this] {
            if (isRunning())
                checkModel();
        });
        // Set before the model is touched, so finishAct() puts the saved setting back even if a
        // call below ends the run at once.
        p->autoRequestChanged = true;
        model->setAutoRequest(true);
        model->reqeustNewData();
        return true;
    }
    successAct();
    return true;
}

// Takes the model's rowsInserted: no header this time, and row numbers go on from the last page.
void HistoricalDataExportOperator::writeToFile(const QModelIndex &parent, int first, int last)
{
    writeToFile(parent, first, last, false, true);
}

bool HistoricalDataExportOperator::writeToFile(const QModelIndex &parent, int first, int last, bool withHeader,
                                               bool withRowNumbers)
{
    HistoricalDataExportOperatorPrivate *p = dd();
    if (!isRunning()) {
        qWarning() << "HistoricalDataExportOperator::writeToFile: This function can only working in running state";
        return false;
    }
    if (!checkModel() || !openFile())
        return false;
    SmartHistoricalDataModel *model = p->model;

    // Coded and written a chunk of rows at a time: the text of a large
    // range never sits in memory whole.
    const int columns = model->columnCount(parent);
    CSVCodec codec;
    // The chunk's lines are kept and overwritten in place from chunk to chunk.
    QList<QStringList> lines;
    // Returns line n with exactly width cells. n rises by one per call, so a single append is
    // enough; a reused line keeps its old texts until the caller overwrites every cell.
    const auto nextLine = [&lines](int n, int width) -> QStringList & {
        if (n == lines.size())
            lines.append(QStringList());
        QStringList &line = lines[n];
        if (line.size() != width) {
            line.clear();
            line.reserve(width);
            for (int i = 0; i < width; ++i)
                line.append(QString());
        }
        return line;
    };
    // Column 0, the raw seconds, is left out and the row number takes its place: 5 model columns
    // give 5 cells with row numbers, 4 without.
    const int width = columns - 1 + (withRowNumbers ? 1 : 0);
    // Per column, the row whose value the fill-down rule shows, and its text:
    // a run of empty cells is looked up once, not once per cell.
    const int fixed = HistoricalDataModel::fixedColumnCount();
    QVector<int> source(columns, -1);
    QVector<QString> shown(columns);
    bool header = withHeader;
    int row = first;
    while (header || row <= last) {
        int n = 0;
        if (header) {
            QStringList names = model->headerTexts(Qt::Horizontal, Qt::DisplayRole);
            if (!names.isEmpty())
                names.removeFirst();
            if (withRowNumbers)
                names.prepend(QString());
            if (n == lines.size())
                lines.append(names);
            else
                lines[n] = names;
            ++n;
            header = false;
        }
        const int end = qMin(last, row + kChunkRows - 1);
        for (; row <= end; ++row) {
            QStringList &line = nextLine(n++, width);
            int i = 0;
            if (withRowNumbers)
                line[i++] = QString::number(++p->rowNumber);
            for (int column = 1; column < fixed && column < columns; ++column)
                line[i++] = model->text(row, column);
            for (int column = fixed; column < columns; ++column) {
                // source[column] is the row that supplies the text. With values in rows 4 and 9,
                // row 0 looks up 4, rows 1 to 4 reuse it, and row 5 looks up 9. INT_MAX marks a
                // column with nothing further down: it stays blank without another lookup in this
                // call.
                if (source[column] < row) {
                    const int from = model->filledRow(column, row);
                    source[column] = from < 0 ? INT_MAX : from;
                    shown[column] = from < 0 ? QString() : model->text(from, column);
                }
                line[i++] = shown[column];
            }
        }
        // A chunk shorter than the one before leaves old lines at the end, which would be written
        // a second time.
        if (n < lines.size())
            lines.erase(lines.begin() + n, lines.end());
        const QByteArray bytes = codec.coding(lines).toLocal8Bit();
        // A short write (a full disk, a size limit) must not pass for an export.
        if (p->file.write(bytes) != bytes.size()) {
            writeFailed();
            return false;
        }
    }
    // QFile buffers, so a write that looked complete can still fail when the bytes go to the disk.
    if (!p->file.flush()) {
        writeFailed();
        return false;
    }
    return true;
}

void HistoricalDataExportOperator::writeFailed()
{
    QFile &file = dd()->file;
    qWarning().noquote() << "HistoricalDataExportOperator::writeToFile: Failed to write file" << file.fileName()
                         << file.errorString();
    failWith(tr("文件写入失败") + QStringLiteral("\r\n") + file.fileName());
}

// Queued, so the failure is handled from the event loop after onStop() has returned, not inside
// it.
bool HistoricalDataExportOperator::onStop()
{
    QMetaObject::invokeMethod(this, qOverload<>(&BusinessOperator::failedAct), Qt::QueuedConnection);
    return true;
}

// Cleans up only for a run in progress or being stopped. Signals are cut before the model's
// setting is restored, so no page can reach writeToFile() any more, and the file is closed before
// it may be removed. The base call comes last, when the file is in its final state.
void HistoricalDataExportOperator::finishAct()
{
    HistoricalDataExportOperatorPrivate *p = dd();
    if (state() != Running && state() != Stopping) {
        BusinessOperator::finishAct();
        return;
    }
    for (const QMetaObject::Connection &connection : qAsConst(p->connections))
        disconnect(connection);
    p->connections.clear();
    if (p->model && p->autoRequestChanged)
        p->model->setAutoRequest(p->savedAutoRequest);
    p->autoRequestChanged = false;
    p->file.close();
    // Only a regular file this export replaced is removed; a device or a pipe
    // given as the target stays, and so does a file it could not open.
    if (!isSuccess() && p->opened && QFileInfo(p->file.fileName()).isFile())
        p->file.remove();
    p->opened = false;
    BusinessOperator::finishAct();
}
