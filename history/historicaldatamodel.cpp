/*
 * Holds history rows as a table: raw seconds, date text and time text, then one column per
 * variable. setVars() decides which variable id goes to which column and has to come before
 * append(), which places values by that map. Beside the rows, a list per column records which rows
 * really hold a value; reads use it to show an empty cell with the next value further down.
 * append(), removeRows() and clear() change rows and lists together, because a list out of step
 * would point at wrong rows.
 */
#include "history/historicaldatamodel_p.h"

#include "history/localtimetexts.h"

#include "devices/memoryblockvariable.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace {

// Tied to the list in headers() and to the three cells append() puts first in a row; all three
// must agree.
const int kFixedColumns = 3;

} // namespace

HistoricalDataModelPrivate::HistoricalDataModelPrivate(HistoricalDataModel *q)
    : q(q)
    , fixedHeaders(headers())
{
}

QStringList HistoricalDataModelPrivate::headers()
{
    return {QStringLiteral("dateTime"), QCoreApplication::translate("HistoricalDataModelPrivate", "日期"),
            QCoreApplication::translate("HistoricalDataModelPrivate", "时间")};
}

HistoricalDataModelPrivate::~HistoricalDataModelPrivate() = default;

// The first row at or after the given one with a value of its own, or -1. The list is ascending,
// so a binary search does: with values in rows 2, 5 and 9, row 3 gives 5 and row 10 gives -1.
// column must not be negative.
int HistoricalDataModelPrivate::filledRowFrom(int column, int row) const
{
    if (column >= filled.size())
        return -1;
    const QVector<int> &rowsWithValue = filled.at(column);
    const auto it = std::lower_bound(rowsWithValue.cbegin(), rowsWithValue.cend(), row);
    return it == rowsWithValue.cend() ? -1 : *it;
}

// Derives the lists afresh from the rows. Walking the rows upwards leaves each list ascending, as
// filledRowFrom() needs.
void HistoricalDataModelPrivate::rebuildFilled()
{
    filled.clear();
    for (int r = 0; r < rows.size(); ++r) {
        const QVector<QVariant> &cells = rows.at(r);
        if (filled.size() < cells.size())
            filled.resize(cells.size());
        for (int c = 0; c < cells.size(); ++c) {
            if (!cells.at(c).isNull())
                filled[c].append(r);
        }
    }
}

HistoricalDataModel::HistoricalDataModel(QObject *parent)
    : HistoricalDataModel(new HistoricalDataModelPrivate(this), parent)
{
}

HistoricalDataModel::HistoricalDataModel(HistoricalDataModelPrivate *dd, QObject *parent)
    : QAbstractTableModel(parent)
    , d(dd)
{
    d->q = this;
}

HistoricalDataModel::~HistoricalDataModel() = default;

int HistoricalDataModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : d->rows.size();
}

int HistoricalDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kFixedColumns + d->vars.size();
}

QVariant HistoricalDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return data(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        return QColor(Qt::white);
    default:
        return QVariant();
    }
}

// Returns a reference to spare a copy; it holds only until the rows change. An empty cell is
// answered from below: if column 4 is empty in rows 7 to 9 and set in row 10, row 7 gives row 10's
// value.
const QVariant &HistoricalDataModelPrivate::cell(int row, int column) const
{
    static const QVariant none;
    if (row < 0 || row >= rows.size()) {
        qWarning() << "HistoricalDataModel::data: Data out of range" << row;
        return none;
    }
    if (column < 0)
        return none;
    const QVector<QVariant> &cells = rows.at(row);
    // A row is only as long as its last stored value, so it can be shorter than columnCount().
    if (column < cells.size() && !cells.at(column).isNull())
        return cells.at(column);
    const int below = filledRowFrom(column, row + 1);
    return below < 0 ? none : rows.at(below).at(column);
}

QVariant HistoricalDataModel::data(int row, int column) const
{
    return d->cell(row, column);
}

int HistoricalDataModel::filledRow(int column, int row) const
{
    return column < 0 ? -1 : d->filledRowFrom(column, qMax(0, row));
}

QString HistoricalDataModel::text(int row, int column) const
{
    const QVariant &value = d->cell(row, column);
    // Reading the string in place skips the QVariant conversion; the cast is valid only after this
    // type check.
    if (value.userType() == QMetaType::QString)
        return *static_cast<const QString *>(value.constData());
    return value.toString();
}

// The fixed headers are translated once and kept, so a change of language shows only after this
// call.
void HistoricalDataModel::retranslateHeaders()
{
    d->fixedHeaders = HistoricalDataModelPrivate::headers();
    emit headerDataChanged(Qt::Horizontal, 0, kFixedColumns - 1);
}

QVariant HistoricalDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section < 0)
        return QVariant();
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < kFixedColumns)
        return d->fixedHeaders.at(section);
    const int i = section - kFixedColumns;
    if (i >= d->vars.size())
        return QVariant();
    MemoryBlockVariable *var = d->vars.at(i);
    // A deleted variable leaves a null pointer but keeps its column, so later columns do not
    // shift.
    if (!var) {
        qWarning() << "HistoricalDataModel::headerData: The var is nullptr";
        return QVariant();
    }
    return var->caption();
}

bool HistoricalDataModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (row < 0 || count < 0 || row + count > d->rows.size()) {
        qWarning().nospace() << "HistoricalDataModel::removeRows: The specified row is out of bound"
                             << "--row: " << row << "--count: " << count << "--dataSize: " << d->rows.size();
        return false;
    }
    // beginRemoveRows() must not be given an empty range.
    if (count == 0)
        return true;
    beginRemoveRows(parent, row, row + count - 1);
    d->rows.erase(d->rows.begin() + row, d->rows.begin() + row + count);
    // Entries of removed rows go, and those behind move up by count. Removing 3 rows from row 4
    // turns 1, 4, 6, 9 into 1, 6.
    for (QVector<int> &rowsWithValue : d->filled) {
        auto first = std::lower_bound(rowsWithValue.begin(), rowsWithValue.end(), row);
        auto last = std::lower_bound(first, rowsWithValue.end(), row + count);
        const auto kept = rowsWithValue.erase(first, last);
        for (auto it = kept; it != rowsWithValue.end(); ++it)
            *it -= count;
    }
    endRemoveRows();
    return true;
}

bool HistoricalDataModel::append(const Batch &batch)
{
    if (batch.isEmpty())
        return false;
    const int n = d->rows.size();
    // The announced range must match what the loop adds: each batch entry makes exactly one row,
    // even if none of its variables is known. 50 entries on 100 rows announce 100 to 149.
    beginInsertRows(QModelIndex(), n, n + batch.size() - 1);
    // Room grows by doubling: an exact fit would move every held row on each page.
    if (d->rows.capacity() < n + batch.size()) {
        // With 1000 rows in room for 1000, a page of 500 reserves 2000, while a page of 3000
        // reserves 4000.
        d->rows.reserve(qMax(n + batch.size(), 2 * d->rows.capacity()));
        // The filled-row lists grow with the rows, not in pages of their own.
        for (QVector<int> &rowsWithValue : d->filled)
            rowsWithValue.reserve(d->rows.capacity());
    }
    LocalTimeTexts clock;
    QString dateText;
    QString timeText;
    // Read back to front: the batch's last entry becomes the first new row.
    for (auto it = batch.constEnd(); it != batch.constBegin();) {
        --it;
        const int time = it.key();
        clock.texts(time, &dateText, &timeText);
        QVector<QVariant> cells;
        cells.reserve(kFixedColumns + it.value().size());
        cells << time << dateText << timeText;
        for (auto value = it.value().constBegin(); value != it.value().constEnd(); ++value) {
            const int column = d->headerMap.value(value.key(), -1);
            if (column < 0) {
                qWarning() << "HistoricalDataModel::append: The var is not in the header map" << value.key();
                continue;
            }
            // Growing pads with null cells, which count as empty: a value for column 5 in a row of
            // 3 cells leaves 3 and 4 null.
            if (cells.size() <= column)
                cells.resize(column + 1);
            cells[column] = value.value().value();
        }
        const int row = d->rows.size();
        if (d->filled.size() < cells.size())
            d->filled.resize(cells.size());
        // Must run before cells is moved away. The new row number is higher than any listed, so
        // the lists stay ascending.
        for (int c = 0; c < cells.size(); ++c) {
            if (!cells.at(c).isNull())
                d->filled[c].append(row);
        }
        d->rows.append(std::move(cells));
    }
    // Listeners read the new rows during this call, so rows and lists have to be complete by now.
    endInsertRows();
    return true;
}

// An unchanged list sends no signals. Otherwise only the variables and the id map change; held
// rows keep their cells at the positions they were stored in. Going from 2 to 5 variables inserts
// columns 5 to 7, going back removes them.
void HistoricalDataModel::setVars(const QList<QPointer<MemoryBlockVariable>> &vars)
{
    if (vars.size() == d->vars.size()) {
        bool same = true;
        for (int i = 0; i < vars.size() && same; ++i)
            same = vars.at(i).data() == d->vars.at(i).data();
        if (same)
            return;
    }
    const int oldCount = d->vars.size();
    const int newCount = vars.size();
    // Attached views learn the new column count as columns coming or going.
    if (newCount > oldCount)
        beginInsertColumns(QModelIndex(), kFixedColumns + oldCount, kFixedColumns + newCount - 1);
    else if (newCount < oldCount)
        beginRemoveColumns(QModelIndex(), kFixedColumns + newCount, kFixedColumns + oldCount - 1);
    d->vars = vars;
    d->headerMap.clear();
    for (int i = 0; i < vars.size(); ++i) {
        MemoryBlockVariable *var = vars.at(i);
        // A null variable keeps its column but gets no map entry, so append() puts nothing there.
        if (!var) {
            qWarning() << "HistoricalDataModel::setVars: var is null" << i;
            continue;
        }
        d->headerMap.insert(var->id(), kFixedColumns + i);
    }
    if (newCount > oldCount)
        endInsertColumns();
    else if (newCount < oldCount)
        endRemoveColumns();
    emit headerDataChanged(Qt::Horizontal, kFixedColumns, kFixedColumns + vars.size() - 1);
}

int HistoricalDataModel::varCount() const
{
    return d->vars.size();
}

QList<QPointer<MemoryBlockVariable>> HistoricalDataModel::vars() const
{
    return d->vars;
}

// The variables and their columns stay; only the data goes.
void HistoricalDataModel::clear()
{
    beginResetModel();
    d->rows.clear();
    d->filled.clear();
    endResetModel();
}

// A row out of range reads as 0 and so comes back as the start of 1970, not as an invalid time.
QDateTime HistoricalDataModel::dateTimeAt(int row) const
{
    return QDateTime::fromSecsSinceEpoch(data(row, 0).toLongLong());
}

int HistoricalDataModel::firstRowAtOrAfter(const QDateTime &time) const
{
    const qint64 seconds = time.toSecsSinceEpoch();
    for (int r = 0; r < d->rows.size(); ++r) {
        // Column 0 can be read directly, since append() gives every row its seconds there.
        if (d->rows.at(r).at(0).toLongLong() >= seconds)
            return r;
    }
    return -1;
}

// Matches to the whole second, as milliseconds are dropped; -1 when no row has that time.
int HistoricalDataModel::rowOfDateTime(const QDateTime &time) const
{
    const qint64 seconds = time.toSecsSinceEpoch();
    for (int r = 0; r < d->rows.size(); ++r) {
        if (d->rows.at(r).at(0).toLongLong() == seconds)
            return r;
    }
    return -1;
}

int HistoricalDataModel::fixedColumnCount()
{
    return kFixedColumns;
}

// A section without a header still adds an empty text, so positions in the list equal section
// numbers.
QStringList HistoricalDataModel::headerTexts(Qt::Orientation orientation, int role) const
{
    QStringList texts;
    const int count = orientation == Qt::Horizontal ? columnCount() : rowCount();
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts << headerData(i, orientation, role).toString();
    return texts;
}
