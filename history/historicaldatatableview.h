#pragma once

#include "ostrel_history_export.h"

#include <QStringList>
#include <QTableView>

#include <memory>

class HistoricalDataTableViewPrivate;

// The page's table: its vertical scroll bar counts table pages (the rows
// that fit the viewport); it reports the page shown and announces
// aboutToBottom() while at most one loaded page lies below it.
class OSTREL_HISTORY_EXPORT HistoricalDataTableView : public QTableView
{
    Q_OBJECT

public:
    explicit HistoricalDataTableView(QWidget *parent = nullptr);
    ~HistoricalDataTableView() override;

    int rowCount() const;
    int columnCount() const;
    QVariant cellData(int row, int column, int role = Qt::DisplayRole) const;
    void scrollToRow(int row);

    int pageSize() const;
    int firstVisibleRow() const;
    int currentPageIndex() const;
    int pageCount() const;
    QStringList headerLabels(bool visibleOnly) const;

signals:
    void aboutToBottom();
    void pageIndexChanged(int index);
    void scrollValueChanged(int value);

public slots:
    void addPage();
    void subPage();
    void onVerScrollValueChanged();
    void onVerScrollRangeChanged();

protected:
    HistoricalDataTableView(HistoricalDataTableViewPrivate *dd, QWidget *parent);

private:
    void checkBottom();
    std::unique_ptr<HistoricalDataTableViewPrivate> d;
};
