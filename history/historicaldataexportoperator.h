#pragma once

#include "ostrel_history_export.h"

#include "cloud/businessoperator.h"

#include <QModelIndex>
#include <QString>

class SmartHistoricalDataModel;
class HistoricalDataExportOperatorPrivate;

// Writes a historical data model's rows into a CSV file: the rows loaded
// now, or (loadAll) every row of the model's time range, page by page as the
// model fetches them. A failed or cancelled export removes its file.
class OSTREL_HISTORY_EXPORT HistoricalDataExportOperator : public BusinessOperator
{
    Q_OBJECT

public:
    HistoricalDataExportOperator(const QString &filePath, SmartHistoricalDataModel *model, bool loadAll,
                                 QObject *parent = nullptr);
    ~HistoricalDataExportOperator() override;

    SmartHistoricalDataModel *model() const;
    void setModel(SmartHistoricalDataModel *model);
    bool isLoadAll() const;
    void setLoadAll(bool loadAll);
    QString fileName() const;
    void setFileName(const QString &fileName);
    // The number of the last data row written.
    int rowNumber() const;

    bool writeToFile(const QModelIndex &parent, int first, int last, bool withHeader, bool withRowNumbers);

protected:
    bool run() override;
    bool onStop() override;

public slots:
    void writeToFile(const QModelIndex &parent, int first, int last);
    void finishAct() override;

private:
    HistoricalDataExportOperatorPrivate *dd() const;
    bool openFile();
    bool checkModel();
    void failWith(const QString &text);
    void writeFailed();
};
