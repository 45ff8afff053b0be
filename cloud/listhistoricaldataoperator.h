#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequestoperator.h"
#include "core/variableinfo.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

class QDateTime;

// Pages through a panel's recorded values ("listVarValue"): each start()
// asks for the current page; each success advances it (unless switched off),
// a failure leaves it, so the next run asks for the same page again.
class OSTREL_CLOUD_EXPORT ListHistoricalDataOperator : public ClientRequestOperator
{
    Q_OBJECT

public:
    // beginTime and endTime in seconds since 1970-01-01 00:00:00 UTC.
    ListHistoricalDataOperator(const QString &sn, const QStringList &varIds, uint beginTime, uint endTime,
                               int firstPage, int pageSize, QObject *parent = nullptr);
    ~ListHistoricalDataOperator() override;

    QString serialNumber() const { return m_sn; }
    void setSerialNumber(const QString &sn);
    QStringList varIds() const { return m_varIds; }
    void setVarIds(const QList<int> &ids);
    uint beginTime() const { return m_beginTime; }
    void setBeginTime(const QDateTime &time);
    uint endTime() const { return m_endTime; }
    void setEndTime(const QDateTime &time);
    int firstPage() const { return m_firstPage; }
    int pageSize() const { return m_pageSize; }
    void setPageSize(int size);
    // -1 until the first request.
    int currentPage() const { return m_currentPage; }
    // The page the next run asks for; -1 stands for the first page.
    void setCurrentPage(int page);
    bool autoNextPage() const { return m_autoNextPage; }
    void setAutoNextPage(bool on);
    bool isAllDataGot() const { return m_allDataGot; }

public slots:
    // Refused while all data has been fetched; otherwise the base start().
    bool start() override;
    // Stops a run under way, goes back to the first page and starts again on
    // the next turn of the event loop.
    void restart();

    ClientRequest *createRequest() override;
    // A reply without a readable "list" ends the run as a failure; a record
    // without a whole-number "sampleTime" or "varId" is skipped with a warning.
    void successAct(const QJsonObject &data) override;

signals:
    // Sample time to variable id to value.
    void success(const QMap<int, QHash<int, VariableInfo> > &values);
    void emptyDataGot();

private:
    QString m_sn;
    QStringList m_varIds;
    uint m_beginTime = 0;
    uint m_endTime = 0;
    int m_firstPage = 0;
    int m_pageSize = 0;
    int m_currentPage = -1;
    bool m_autoNextPage = true;
    bool m_allDataGot = false;
};
