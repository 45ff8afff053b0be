#pragma once

#include "ostrel_history_export.h"

#include "history/historicaldatamodel.h"

class ListHistoricalDataOperator;
class SmartHistoricalDataModelPrivate;

// A historical data model that fills itself from the cloud, 200 records a
// page, one request at a time, until a page comes back empty. It keeps at
// most maxRowSize rows by dropping the pages it received first.
class OSTREL_HISTORY_EXPORT SmartHistoricalDataModel : public HistoricalDataModel
{
    Q_OBJECT

public:
    explicit SmartHistoricalDataModel(QObject *parent = nullptr);
    ~SmartHistoricalDataModel() override;

    // The base's, then the ids of the live variables go to the requests.
    void setVars(const QList<QPointer<MemoryBlockVariable>> &vars);
    void setSn(const QString &sn);
    QString sn() const;
    void setBeginTime(const QDateTime &time);
    void setEndTime(const QDateTime &time);

    // The share of the time range the loaded pages cover, 0 to 1.
    double currentProgress() const;

    bool isAllDataGot() const;
    void setAllDataGot(bool got);
    // While on, every received page asks for the next one.
    bool isAutoRequest() const;
    void setAutoRequest(bool on);
    qint64 maxRowSize() const;
    void setMaxRowSize(qint64 size);

    // Page number to (first row, row count) of the pages held.
    QMap<int, QPair<int, int>> pages() const;
    ListHistoricalDataOperator *listDataOperator() const;

signals:
    void allDataGot();
    void recivedData();
    void progress(double fraction);
    void requestFailed(const QString &text);

public slots:
    void reqeustNewData();
    void requestOlderData();
    void dealFailedRequest();
    bool append(const HistoricalDataModel::Batch &batch);
    void onModelAboutToReset();

private:
    SmartHistoricalDataModelPrivate *dd() const;
    void startPage(int page);
};
