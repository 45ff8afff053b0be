/*
 * Runs the history page of one device, where a table and a chart show the same model. The date
 * editors and the checked variables are the input: refreshData() checks them, clears the model,
 * hands them over and asks for the first data. After that the table nearing its end and the chart
 * having taken in rows ask the model for more. With auto refresh on, every change of the input
 * calls refreshData(); with it off, the refresh button does. The exports hand the model to an
 * operator that reports back when it ends.
 */
#include "history/historicalwidget.h"

#include "history/historicaldataexportoperator.h"
#include "history/smarthistoricaldatamodel.h"
#include "ui_historicalwidget.h"

#include "devices/memoryblockvariable.h"
#include "widgets/kit/filedialogs.h"
#include "widgets/kit/lineeditfactory.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/widget_p.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDebug>
#include <QEvent>
#include <QHeaderView>

namespace {

// The file each export action chose last, for the whole process.
QString &lastExportFile(bool loadAll)
{
    static QString table;
    static QString all;
    return loadAll ? all : table;
}

} // namespace

class HistoricalWidgetPrivate : public WidgetPrivate
{
public:
    explicit HistoricalWidgetPrivate(HistoricalWidget *q)
        : WidgetPrivate(q)
        , q(q)
        , model(new SmartHistoricalDataModel(nullptr))
    {
    }
    // The model has no parent, so it is released here. The deletion waits for the event loop, so
    // calls still under way in the model can finish.
    ~HistoricalWidgetPrivate() override { model->deleteLater(); }

    HistoricalWidget *q;
    SmartHistoricalDataModel *model;
    // Longest span between begin and end, in days. The editor ranges enforce it during auto
    // refresh, and refreshData() tests it in both modes.
    int maxDays = 365;
    // Handles of the connections that exist only while auto refresh is on, kept so that exactly
    // these can be cut again.
    QList<QMetaObject::Connection> autoRefresh;
    // True while setEditorRanges() is at work. A new range can change an editor's time, which may
    // lead through refreshData() back into that method.
    bool settingRanges = false;
    // The page the label names; -1 while it shows the form's own text.
    int pageIndex = -1;
    // The form's title as last translated (the window's title adds the serial number).
    QString formTitle;
};

HistoricalWidget::HistoricalWidget(QWidget *parent)
    : Widget(*new HistoricalWidgetPrivate(this), parent)
    , ui(new Ui::HistoricalWidget)
{
    ui->setupUi(this);
    HistoricalWidgetPrivate *p = dd();
    // Read after setupUi(), which sets the title, and before showForDevice() adds the serial
    // number. changeEvent() needs the bare form title to tell the two parts apart.
    p->formTitle = windowTitle();

    setupFrame(50, true, true, true, true);
    LineEditFactory::decorate(ui->lineEditSearch, QStringLiteral("search"), tr("查找文件"));
    ui->lineEditSearch->hide();
    // Replaces the stretching mode the table sets in its own constructor, so the user can change
    // the column widths.
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    auto *group = new QButtonGroup(this);
    // The button ids are the page indexes of the stacked widget, as idClicked is connected
    // straight to setCurrentIndex. A new button needs the id of its page.
    group->addButton(ui->toolButtonTable, 0);
    group->addButton(ui->toolButtonGraph, 1);
    ui->toolButtonTable2->hide();
    connect(group, &QButtonGroup::idClicked, ui->stackedWidget, &QStackedWidget::setCurrentIndex);
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, p->model, &SmartHistoricalDataModel::reqeustNewData);

    connect(ui->pushButtonFirstPage, &QPushButton::pressed, ui->tableView, &QTableView::scrollToTop);
    connect(ui->pushButtonLastPage, &QPushButton::pressed, ui->tableView, &QTableView::scrollToBottom);
    connect(ui->pushButtonPageUp, &QPushButton::pressed, ui->tableView, &HistoricalDataTableView::subPage);
    connect(ui->pushButtonPageDown, &QPushButton::pressed, ui->tableView, &HistoricalDataTableView::addPage);
    connect(ui->tableView, &HistoricalDataTableView::pageIndexChanged, this, &HistoricalWidget::updatePage);
    connect(ui->tableView, &HistoricalDataTableView::scrollValueChanged, this, &HistoricalWidget::onScrollValueChanged);

    // The end is only known once everything is loaded, so the button waits for allDataGot. Each
    // refresh clears the model, and that reset turns the button off again.
    ui->pushButtonLastPage->setEnabled(false);
    connect(p->model, &QAbstractItemModel::modelReset, this, [this] { ui->pushButtonLastPage->setEnabled(false); });
    connect(p->model, &SmartHistoricalDataModel::allDataGot, this, [this] { ui->pushButtonLastPage->setEnabled(true); });
    connect(ui->toolButtonCalendar, &QToolButton::pressed, this, &HistoricalWidget::showSkipCalendar);
    // Queued, because the table sends this from its scroll and layout handling and the model
    // should not change its rows in the middle of that.
    connect(ui->tableView, &HistoricalDataTableView::aboutToBottom, p->model, &SmartHistoricalDataModel::reqeustNewData,
            Qt::QueuedConnection);
    // Rows taken in by the chart lead to the next request, so loading can go on without scrolling.
    // Queued for the same reason as above.
    connect(ui->graphicsView, &HistoricalDataGraphView::dataAppended, p->model,
            &SmartHistoricalDataModel::reqeustNewData, Qt::QueuedConnection);

    ui->tableView->setModel(p->model);
    ui->graphicsView->setModel(p->model);
    // Has to follow setModel(), since the header has no sections to hide before that. The column
    // stays readable through the model, and onScrollValueChanged() takes the sample time from it.
    ui->tableView->hideColumn(0);

    // The times are set before auto refresh is connected, so these two calls start no request.
    ui->dateTimeEditBeginTime->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    ui->dateTimeEditEndTime->setDateTime(QDateTime::currentDateTime());

    connect(ui->toolButtonSavePicture, &QToolButton::pressed, ui->graphicsView, &MultiLineChartView::saveAsPicture);
    connect(ui->toolButtonPrint, &QToolButton::pressed, ui->graphicsView, &MultiLineChartView::print);
    connect(ui->toolButtonPrintPreView, &QToolButton::pressed, ui->graphicsView, &MultiLineChartView::printPreView);
    connect(ui->toolButtonExport, &QToolButton::pressed, this, &HistoricalWidget::exportTable);
    connect(ui->toolButtonExportAll, &QToolButton::pressed, this, &HistoricalWidget::exportAll);
    connect(ui->toolButtonRefresh, &QToolButton::pressed, this, &HistoricalWidget::refreshData);
    connect(ui->checkBoxIsAutoRefresh, &QCheckBox::toggled, this, &HistoricalWidget::updateAutoRefreshState);

    // Comes after toggled is connected, so that the change runs updateAutoRefreshState() and hooks
    // up the inputs.
    ui->checkBoxIsAutoRefresh->setChecked(true);
}

HistoricalWidget::~HistoricalWidget()
{
    // Frees only the structure of pointers; the widgets themselves are children of the page.
    delete ui;
}

HistoricalWidgetPrivate *HistoricalWidget::dd() const
{
    // The cast holds because the constructor gives Widget a HistoricalWidgetPrivate.
    return static_cast<HistoricalWidgetPrivate *>(d_func());
}

SmartHistoricalDataModel *HistoricalWidget::model() const
{
    return dd()->model;
}

HistoricalWidget *HistoricalWidget::showForDevice(const QString &serialNumber)
{
    // One page per serial number: an open one is shown again with its settings, and a new one is
    // built only when none is found.
    if (auto *open = qobject_cast<HistoricalWidget *>(
            Widget::findWidgetByTag(serialNumber, HistoricalWidget::staticMetaObject.className(), true))) {
        open->show(false, false, Widget::Plain);
        return open;
    }
    auto *page = new HistoricalWidget(nullptr);
    page->setSn(serialNumber);
    page->setTitleTag(serialNumber, QStringLiteral("(%1)"));
    page->show(true, true, Widget::KeepExisting);
    return page;
}

void HistoricalWidget::setSn(const QString &serialNumber)
{
    // The variable tree holds the serial number for the whole page; refreshData() passes it from
    // there to the model.
    ui->treeWidgetVarList->setSn(serialNumber);
}

QString HistoricalWidget::sn() const
{
    return ui->treeWidgetVarList->sn();
}

bool HistoricalWidget::isAutoRefresh() const
{
    return ui->checkBoxIsAutoRefresh->isChecked();
}

void HistoricalWidget::setAutoRefresh(bool on)
{
    ui->checkBoxIsAutoRefresh->setChecked(on);
}

void HistoricalWidget::setEditorRanges()
{
    HistoricalWidgetPrivate *p = dd();
    if (p->settingRanges)
        return;
    p->settingRanges = true;
    const QDateTime begin = ui->dateTimeEditBeginTime->dateTime();
    const QDateTime end = ui->dateTimeEditEndTime->dateTime();
    // Each editor is limited by the other one's time. With begin on day 400 and end on day 410,
    // begin may move between days 45 and 410 and end between days 400 and 765, so the span cannot
    // pass 365 days by editing one of them.
    if (isAutoRefresh()) {
        ui->dateTimeEditBeginTime->setDateTimeRange(end.addDays(-p->maxDays), end);
        ui->dateTimeEditEndTime->setDateTimeRange(begin, begin.addDays(p->maxDays));
    } else {
        // In manual mode the ranges only keep begin from passing end, within 50 years of now. A
        // span that is too long is allowed here and rejected by refreshData().
        const QDateTime now = QDateTime::currentDateTime();
        ui->dateTimeEditBeginTime->setDateTimeRange(now.addYears(-50), end);
        ui->dateTimeEditEndTime->setDateTimeRange(begin, now.addYears(50));
    }
    p->settingRanges = false;
}

void HistoricalWidget::updateAutoRefreshState()
{
    HistoricalWidgetPrivate *p = dd();
    const bool on = isAutoRefresh();
    ui->toolButtonRefresh->setVisible(!on);
    // The old handles are cut first, so a repeated call cannot leave an input connected twice and
    // refresh twice for one change.
    for (const QMetaObject::Connection &connection : qAsConst(p->autoRefresh))
        disconnect(connection);
    p->autoRefresh.clear();
    if (on) {
        p->autoRefresh << connect(ui->dateTimeEditBeginTime, &QDateTimeEdit::dateTimeChanged, this,
                                  &HistoricalWidget::refreshData);
        p->autoRefresh << connect(ui->dateTimeEditEndTime, &QDateTimeEdit::dateTimeChanged, this,
                                  &HistoricalWidget::refreshData);
        p->autoRefresh << connect(ui->treeWidgetVarList, &VariableTreeListWidget::varsSeted, this,
                                  &HistoricalWidget::refreshData);
        p->autoRefresh << connect(ui->treeWidgetVarList, &QTreeWidget::itemChanged, this,
                                  &HistoricalWidget::refreshData);
    }
    setEditorRanges();
}

void HistoricalWidget::refreshData()
{
    HistoricalWidgetPrivate *p = dd();
    const QDateTime begin = ui->dateTimeEditBeginTime->dateTime();
    const QDateTime end = ui->dateTimeEditEndTime->dateTime();
    // daysTo() counts the midnights between the two times, so 365 days and a few hours can still
    // pass. On an error the model keeps its present rows.
    if (begin.daysTo(end) > p->maxDays) {
        MessageBox::error(tr("时间范围不应超过%1天，请修改后重试").arg(p->maxDays), this, QString());
        return;
    }
    const QList<QPointer<MemoryBlockVariable>> vars = ui->treeWidgetVarList->getCheckedVars();
    if (vars.isEmpty()) {
        qWarning() << "HistoricalWidget::refreshData: Checked var is empty";
        // With nothing checked and no rows there is nothing to do. If rows are still shown the
        // method goes on, so that unchecking the last variable empties the views.
        if (p->model->rowCount() == 0) {
            qWarning() << "HistoricalWidget::refreshData: No neccessary to refresh model as the var and model data "
                          "both are  empty";
            return;
        }
    }
    // The rows are dropped explicitly, because setVars() changes nothing when the same variables
    // are given again. The request comes last, when all settings are in place.
    p->model->clear();
    p->model->setVars(vars);
    p->model->setSn(ui->treeWidgetVarList->sn());
    p->model->setBeginTime(begin);
    p->model->setEndTime(end);
    p->model->reqeustNewData();
    // Moves the limits along with the times just used. It does nothing when this refresh was
    // caused by setEditorRanges() itself.
    setEditorRanges();
}

void HistoricalWidget::updatePage(int index)
{
    // Kept so that changeEvent() can write the label again in another language. The index starts
    // at 0 and the label at 1.
    dd()->pageIndex = index;
    ui->labelPage->setText(tr("第%1页").arg(index + 1));
}

void HistoricalWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's texts follow the language; the title keeps its serial
        // number, the date shown and the page stay.
        HistoricalWidgetPrivate *p = dd();
        // Title and date are read before retranslateUi(), which writes the form's own texts over
        // both.
        const QString title = windowTitle();
        const QString date = ui->labelCurrentDate->text();
        ui->retranslateUi(this);
        const QString form = windowTitle();
        // With the form title "History" and the window title "History(A1)", a new form title
        // "Verlauf" gives "Verlauf(A1)". A title that does not begin with the old form title is
        // put back unchanged.
        setWindowTitle(title.startsWith(p->formTitle) ? form + title.mid(p->formTitle.size()) : title);
        // Updated only after the old value has been used above; the next language change compares
        // with this one.
        p->formTitle = form;
        ui->labelCurrentDate->setText(date);
        // At -1 no page has been reported yet, and the label keeps the form's newly translated
        // text.
        if (p->pageIndex >= 0)
            updatePage(p->pageIndex);
        p->model->retranslateHeaders();
    }
    Widget::changeEvent(event);
}

void HistoricalWidget::onScrollValueChanged(int row)
{
    // The bar's value is used as the row at the top, which holds while the table scrolls by whole
    // rows. Column 0 gives that row's time in seconds.
    const QVariant value = ui->tableView->cellData(row, 0);
    // Without a value, as in an empty model, the label keeps the last date.
    if (value.isNull()) {
        qWarning() << "HistoricalWidget::onScrollValueChanged: The table data is null" << row;
        return;
    }
    ui->labelCurrentDate->setText(
        QDateTime::fromSecsSinceEpoch(value.toLongLong()).toString(QStringLiteral("yyyy-MM-dd")));
}

void HistoricalWidget::showSkipCalendar()
{
    QPointer<SmartHistoricalDataModel> model = dd()->model;
    if (!model) {
        qWarning() << "HistoricalWidget::showSkipCalendar: Model is null";
        return;
    }
    auto *calendar = new QCalendarWidget(nullptr);
    calendar->setObjectName(QStringLiteral("skipCalendar"));
    calendar->setWindowFlags(Qt::Popup);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The calendar has no parent, so closing it is what frees it, whether a date was chosen or the
    // user clicked elsewhere.
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    QDate minimum;
    QDate maximum;
    if (model->rowCount() > 0 && model->columnCount() > 0) {
        minimum = model->dateTimeAt(0).date();
        maximum = model->dateTimeAt(model->rowCount() - 1).date();
    } else {
        // With no rows loaded, the limits come from the time range in the editors.
        minimum = ui->dateTimeEditBeginTime->date();
        maximum = ui->dateTimeEditEndTime->date();
    }
    calendar->setMinimumDate(minimum);
    calendar->setMaximumDate(maximum);
    QDate selected;
    if (model->rowCount() > 0) {
        const int top = ui->tableView->firstVisibleRow();
        if (top >= 0 && top < model->rowCount())
            selected = model->dateTimeAt(top).date();
    }
    // Used when there are no rows or the top row lies outside the model.
    if (!selected.isValid())
        selected = minimum;
    calendar->setCurrentPage(selected.year(), selected.month());
    calendar->setSelectedDate(selected);
    QPointer<HistoricalDataTableView> table = ui->tableView;
    // The model and the table are held by QPointer, because the calendar does not belong to the
    // page and may still be open when the page is gone.
    connect(calendar, &QCalendarWidget::activated, calendar, [model, table, calendar](const QDate &date) {
        if (!model) {
            qWarning() << "HistoricalWidget::showSkipCalendar: Model is null";
        } else {
            const int row = model->firstRowAtOrAfter(QDateTime(date, QTime(0, 0)));
            // A row of -1 means no loaded row matches; the selection then stays as it was and the
            // calendar still closes.
            if (row >= 0 && table) {
                table->scrollToRow(row);
                table->selectRow(row);
            } else {
                qWarning() << "HistoricalWidget::showSkipCalendar: can't find date" << date;
            }
        }
        calendar->close();
    });
    // pos() is relative to the button's parent, so the parent does the mapping to screen
    // coordinates.
    const QPoint corner = ui->toolButtonCalendar->parentWidget()->mapToGlobal(ui->toolButtonCalendar->pos());
    // The height is needed before the calendar is shown, so it is sized first. With the button at
    // y 700 and a height of 200, the top goes to 500 and the calendar ends where the button
    // begins.
    calendar->adjustSize();
    calendar->move(corner.x(), corner.y() - calendar->height());
    calendar->show();
    calendar->activateWindow();
}

void HistoricalWidget::exportTable()
{
    startExport(false);
}

void HistoricalWidget::exportAll()
{
    startExport(true);
}

void HistoricalWidget::startExport(bool loadAll)
{
    const QString caption = loadAll ? tr("加载并导出表格数据") : tr("导出表格数据");
    // A reference, so the assignment further down changes the name kept for the next export of the
    // same kind.
    QString &last = lastExportFile(loadAll);
    const QString filter = QStringLiteral("*.csv");
    // A name typed without the suffix gets it, and the overwrite question
    // asks about the file that is written.
    QString chosenFilter;
    QString file = FileDialogs::saveFileName(this, caption, last, filter, &chosenFilter);
    // An empty name means no file was chosen; the remembered name stays.
    if (file.isEmpty())
        return;
    // A name with another suffix ("table.old") still becomes a CSV file.
    if (chosenFilter == filter && !file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        file += QLatin1String(".csv");
    last = file;
    auto *oper = new HistoricalDataExportOperator(file, dd()->model, loadAll, nullptr);
    oper->progressDialog(caption);
    // The tip comes once the run has ended and closed its progress window,
    // which is kept on top and would cover it.
    connect(oper, &BusinessOperator::success, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { MessageBox::information(tr("表格数据导出成功"), this, QString()); }, Qt::QueuedConnection);
    });
    connect(oper, &BusinessOperator::failed, this, [this, oper] {
        // The text is copied now, because the operator may no longer exist when the queued call
        // runs.
        const QString text = oper->failedMessage();
        QMetaObject::invokeMethod(this, [this, text] { MessageBox::error(text, this, QString()); }, Qt::QueuedConnection);
    });
    // Started after both results are connected, so even an early end of the run is reported.
    oper->start();
}
