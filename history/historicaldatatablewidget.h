/*
 * Offers a table that loads its own records, so a user of it sets variables, serial number and
 * times and listens to the signals. Each setter that changes something restarts loading from the
 * first page, unless refreshing is suspended.
 */
#pragma once

#include "ostrel_history_export.h"

#include "core/variableinfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTableWidget>

#include <memory>

class MemoryBlockVariable;
class ListHistoricalDataOperator;
class HistoricalDataTableWidgetPrivate;

// A self-contained paged table of recorded values: it asks the cloud for
// pages of 50 records itself and keeps two table pages loaded beyond the
// one shown.
class OSTREL_HISTORY_EXPORT HistoricalDataTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit HistoricalDataTableWidget(QWidget *parent = nullptr);
    ~HistoricalDataTableWidget() override;

    void setVars(const QList<QPointer<MemoryBlockVariable>> &vars);
    QList<QPointer<MemoryBlockVariable>> vars() const;
    void setSn(const QString &sn);
    QString sn() const;
    void setBeginTime(const QDateTime &time);
    QDateTime beginTime() const;
    void setEndTime(const QDateTime &time);
    QDateTime endTime() const;
    // Suspend before changing several settings and resume afterwards, to get one rebuild and
    // request instead of one for each setter.
    void setRefreshSuspended(bool suspended);
    bool isRefreshSuspended() const;
    bool isAllDataGot() const;
    // The next request page asked for.
    int refreshPage() const;
    // Null until the first request. The widget keeps ownership and deletes the operator with
    // itself.
    ListHistoricalDataOperator *listDataOperator() const;

    // Counts table rows that fit the view, unlike the 50 records of a request.
    int pageSize() const;
    int firstVisibleRow() const;
    int currentPageIndex() const;
    int pageCount() const;
    bool needRequestData() const;

    QTableWidgetItem *setHistoricalDataTable(int row, int column, const QString &text);
    void addHistricalDatas(const QMap<int, QHash<int, VariableInfo>> &values);
    void rebuildTable(bool withHeaders);

signals:
    void pageIndexChanged(int index);
    void allDataGot();
    void reBuiltTable();
    void currentDateCahnged(const QString &date);
    // Not sent for an empty answer, which gives allDataGot() instead.
    void dataReceived(const QMap<int, QHash<int, VariableInfo>> &values);

public slots:
    void addPage();
    void subPage();
    void toFirstPage();
    void toLastPage();
    void requestData();
    void skipToDate(const QDate &date);
    void receiveHistoricalData(const QMap<int, QHash<int, VariableInfo>> &values);
    void updatePageAndCurrentDate();

protected:
    // Takes ownership of dd.
    HistoricalDataTableWidget(HistoricalDataTableWidgetPrivate *dd, QWidget *parent);

private:
    std::unique_ptr<HistoricalDataTableWidgetPrivate> d;
};
