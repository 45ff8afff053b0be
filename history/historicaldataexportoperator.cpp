#include "history/historicaldataexportoperator.h"

#include "history/smarthistoricaldatamodel.h"

#include "cloud/businessoperator_p.h"
#include "core/csvcodec.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

class HistoricalDataExportOperatorPrivate : public BusinessOperatorPrivate
{
public:
    HistoricalDataExportOperatorPrivate(BusinessOperator *owner, const QString &filePath)
        : BusinessOperatorPrivate(owner)
        , file(filePath)
    {
    }

    QFile file;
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

bool HistoricalDataExportOperator::run()
{
    HistoricalDataExportOperatorPrivate *p = dd();
    if (!openFile() || !checkModel())
        return false;
    SmartHistoricalDataModel *model = p->model;
    p->savedAutoRequest = model->isAutoRequest();
    p->rowNumber = 0;
    if (!writeToFile(QModelIndex(), 0, model->rowCount() - 1, true, true))
        return false;
    if (p->loadAll && !model->isAllDataGot()) {
        emit progress(model->currentProgress());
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
        p->connections << connect(model, &QObject::destroyed, this, [this] {
            if (isRunning())
                checkModel();
        });
        p->autoRequestChanged = true;
        model->setAutoRequest(true);
        model->reqeustNewData();
        return true;
    }
    successAct();
    return true;
}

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

    QList<QStringList> lines;
    lines.reserve(qMax(0, last - first + 1) + 1);
    if (withHeader) {
        QStringList header = model->headerTexts(Qt::Horizontal, Qt::DisplayRole);
        if (!header.isEmpty())
            header.removeFirst();
        if (withRowNumbers)
            header.prepend(QString());
        lines << header;
    }
    const int columns = model->columnCount(parent);
    for (int row = first; row <= last; ++row) {
        QStringList line;
        line.reserve(columns);
        if (withRowNumbers)
            line << QString::number(++p->rowNumber);
        for (int column = 1; column < columns; ++column)
            line << model->data(row, column).toString();
        lines << line;
    }

    CSVCodec codec;
    const QByteArray bytes = codec.coding(lines).toLocal8Bit();
    // A short write (a full disk, a size limit) must not pass for an export.
    if (p->file.write(bytes) != bytes.size() || !p->file.flush()) {
        qWarning().noquote() << "HistoricalDataExportOperator::writeToFile: Failed to write file" << p->file.fileName()
                             << p->file.errorString();
        failWith(tr("文件写入失败") + QStringLiteral("\r\n") + p->file.fileName());
        return false;
    }
    return true;
}

bool HistoricalDataExportOperator::onStop()
{
    QMetaObject::invokeMethod(this, qOverload<>(&BusinessOperator::failedAct), Qt::QueuedConnection);
    return true;
}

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
