#pragma once

#include "ostrel_history_export.h"

#include "widgets/kit/widget.h"

#include <QString>

namespace Ui {
class HistoricalWidget;
}
class HistoricalWidgetPrivate;
class SmartHistoricalDataModel;

// A panel's historical data page: its history variables for choice, a time
// range, and the recorded values as a paged table or a line chart of one
// model that pages itself from the cloud; both exports write CSV files.
class OSTREL_HISTORY_EXPORT HistoricalWidget : public Widget
{
    Q_OBJECT

public:
    explicit HistoricalWidget(QWidget *parent = nullptr);
    ~HistoricalWidget() override;

    void setSn(const QString &serialNumber);
    QString sn() const;
    bool isAutoRefresh() const;
    void setAutoRefresh(bool on);
    SmartHistoricalDataModel *model() const;

    // Opens the page of a panel from a device row: shows its open page again,
    // or makes one (no parent, tagged with the serial number, deleted when
    // closed). Returns the page shown.
    static HistoricalWidget *showForDevice(const QString &serialNumber);

public slots:
    void updatePage(int index);
    void refreshData();
    void showSkipCalendar();
    void onScrollValueChanged(int row);
    void updateAutoRefreshState();
    void exportTable();
    void exportAll();

protected:
    void changeEvent(QEvent *event) override;

private:
    HistoricalWidgetPrivate *dd() const;
    void setEditorRanges();
    void startExport(bool loadAll);

    Ui::HistoricalWidget *ui;
};
