#pragma once

#include "ostrel_history_export.h"

#include "core/variableinfo.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <memory>

class MemoryBlockVariable;
class HistoricalDataModelPrivate;

// A panel's recorded values: one row per sample time, the columns "dateTime"
// (seconds since 1970), date, time, then one per variable. An empty variable
// cell reads as the nearest filled cell below it in the same column.
class OSTREL_HISTORY_EXPORT HistoricalDataModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Batch = QMap<int, QHash<int, VariableInfo>>;

    explicit HistoricalDataModel(QObject *parent = nullptr);
    ~HistoricalDataModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // The cell with the fill-down rule.
    QVariant data(int row, int column) const;
    // The same cell as text, without copying the value.
    QString text(int row, int column) const;
    // The first row at or below row whose own cell in column holds a value
    // (the row whose value the fill-down rule shows there), or -1.
    int filledRow(int column, int row) const;

    // The variables shown; the same objects in the same order change nothing.
    void setVars(const QList<QPointer<MemoryBlockVariable>> &vars);
    int varCount() const;
    QList<QPointer<MemoryBlockVariable>> vars() const;

    // Removes every row (a model reset); the variables stay.
    void clear();

    QDateTime dateTimeAt(int row) const;
    // The first row, from row 0, whose time is not before time; -1 when none.
    int firstRowAtOrAfter(const QDateTime &time) const;
    // The first row, from row 0, whose time equals time; -1 when none.
    int rowOfDateTime(const QDateTime &time) const;
    static int fixedColumnCount();
    QStringList headerTexts(Qt::Orientation orientation, int role = Qt::DisplayRole) const;
    // The date and time headers in the language now installed.
    void retranslateHeaders();

public slots:
    // Adds one row per sample time, latest first; false for an empty batch.
    bool append(const HistoricalDataModel::Batch &batch);

protected:
    HistoricalDataModel(HistoricalDataModelPrivate *dd, QObject *parent);
    HistoricalDataModelPrivate *d_func() const { return d.get(); }

private:
    std::unique_ptr<HistoricalDataModelPrivate> d;
};
