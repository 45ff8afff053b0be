/*
 * Drives the history page as a user would: it finds the buttons, editors and views by object name,
 * presses them, and compares labels, model rows, files and the requests that reached a local cloud
 * server. The table and the chart read one model, which the page fills from the checked variables
 * and the time range. Windows that block, such as file dialogs and message boxes, are answered by
 * handlers that must be registered before the press that opens them. The longest test follows one
 * panel from opening its page through paging to exporting; the others each check one rule.
 */
#include "history/historicalwidget.h"
#include "history/historicaldatagraphview.h"
#include "history/historicaldatatableview.h"
#include "history/smarthistoricaldatamodel.h"
#include "history/variabletreelistwidget.h"

#include "cloud/clientrequest.h"
#include "cloud/listhistoricaldataoperator.h"
#include "core/ostrelconfiguremanager.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/progressdialog.h"

#include "tests/history/historytest.h"
#include "tests/history/testprojectloader.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/historypager.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

static const TestSupport::Fixture fixture;

using namespace historytest;

namespace {

// Finds a widget at any depth below the page; both the type and the object name must match.
// Callers use the result without a check, so the warning names the child to look for when a lookup
// returns null.
template<typename T>
T *child(QWidget *page, const char *name)
{
    T *widget = page->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qWarning() << "no child" << name;
    return widget;
}

// This and isMessageBox tell the answerer which window a handler is meant for, so a handler can
// cast the widget it is given without testing it.
bool isFileDialog(QWidget *widget)
{
    return qobject_cast<QFileDialog *>(widget) != nullptr;
}

bool isMessageBox(QWidget *widget)
{
    return qobject_cast<MessageBox *>(widget) != nullptr;
}

// The returned function runs later, when the dialog is up. It keeps its own copy of the path but
// just the pointer to the caption, so that string must live until the dialog has been answered.
TestSupport::ModalAnswerer::Act chooseFile(const QString &path, QString *caption = nullptr)
{
    return [path, caption](QWidget *widget) {
        if (caption)
            *caption = widget->windowTitle();
        TestSupport::acceptFileDialog(widget, path);
    };
}

} // namespace

class tst_HistoricalWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void rangeRule_data();
    void rangeRule();
    void autoRefreshConnections();
    void editorRanges();
    void pageLabelAndDate();
    void calendarJump();
    void exportCancelledStartsNothing();
    void exportedFileIsACsvFile_data();
    void exportedFileIsACsvFile();
    void exportTipComesAfterTheProgressWindow_data();
    void exportTipComesAfterTheProgressWindow();
    void theRoad();
    void showForDeviceOncePerPanel();

private:
    CloudServer m_server;
    QTemporaryDir m_dir;
    // Made anew in init and dropped in cleanup, which Qt Test runs around each data row too, so
    // request counts and samples do not carry over.
    std::unique_ptr<HistoryPager> m_pager;
};

void tst_HistoricalWidget::initTestCase()
{
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    QVERIFY(m_dir.isValid());
    OstrelConfigureManager *settings = OstrelConfigureManager::instance();
    settings->setUserName(QStringLiteral("page-tester"));
    // Project files go below the temporary directory, which is removed together with the test
    // object.
    settings->setData(QStringLiteral("projectPath"), m_dir.filePath(QStringLiteral("projects")));
}

void tst_HistoricalWidget::init()
{
    m_pager = std::make_unique<HistoryPager>(&m_server);
}

void tst_HistoricalWidget::cleanup()
{
    // Connections are closed while the pager still exists, and the pager goes before the next init
    // makes another for the same server.
    m_server.closeAll();
    m_pager.reset();
    // Pages on a test's stack are gone by now. The ones left are those that showForDevice created,
    // which would otherwise stay alive into the next test.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<HistoricalWidget *>(w))
            delete w;
    }
}

void tst_HistoricalWidget::construction()
{
    // Taken before the page is built, so the end editor's default, the current time, cannot be
    // earlier than this by more than the second allowed below.
    const QDateTime before = QDateTime::currentDateTime();
    HistoricalWidget page;
    QCOMPARE(page.windowTitle(), QStringLiteral("历史数据"));
    QCOMPARE(child<QStackedWidget>(&page, "stackedWidget")->currentIndex(), 0);
    QVERIFY(page.isAutoRefresh());
    // The page is never shown in this test, so isVisible would be false for each child. isHidden
    // tells whether the button was hidden on purpose.
    QVERIFY(child<QToolButton>(&page, "toolButtonRefresh")->isHidden());
    QVERIFY(child<QToolButton>(&page, "toolButtonTable2")->isHidden());
    QVERIFY(child<LineEdit>(&page, "lineEditSearch")->isHidden());
    QCOMPARE(child<LineEdit>(&page, "lineEditSearch")->placeholderText(), QStringLiteral("查找文件"));
    QVERIFY(!child<QPushButton>(&page, "pushButtonLastPage")->isEnabled());
    QCOMPARE(child<QLabel>(&page, "labelPage")->text(), QStringLiteral("第1页"));
    auto *begin = child<QDateTimeEdit>(&page, "dateTimeEditBeginTime");
    auto *end = child<QDateTimeEdit>(&page, "dateTimeEditEndTime");
    QCOMPARE(begin->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    QVERIFY(end->dateTime() >= before.addSecs(-1));
    QVERIFY(child<HistoricalDataTableView>(&page, "tableView")->isColumnHidden(0));
    // The table and the chart must be given the page's own model, so that a refresh reaches both.
    QCOMPARE(child<HistoricalDataTableView>(&page, "tableView")->model(), page.model());
    QCOMPARE(child<HistoricalDataGraphView>(&page, "graphicsView")->model(), page.model());
    QVERIFY(page.sn().isEmpty());
    // The chart button switches the page and asks for data.
    QTest::mouseClick(child<QToolButton>(&page, "toolButtonGraph"), Qt::LeftButton);
    QCOMPARE(child<QStackedWidget>(&page, "stackedWidget")->currentIndex(), 1);
}

void tst_HistoricalWidget::rangeRule_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("refused");
    // The limit is inclusive: 365 days pass and 366 are refused. An end before the begin is no
    // longer than the limit and passes as well.
    QTest::newRow("365 days") << 365 << false;
    QTest::newRow("366 days") << 366 << true;
    QTest::newRow("end before begin") << -3 << false;
}

void tst_HistoricalWidget::rangeRule()
{
    QFETCH(int, days);
    QFETCH(bool, refused);
    HistoricalWidget page;
    // With automatic refreshing off, filling the list and setting the editors send nothing, so the
    // request count belongs to the button press alone.
    page.setAutoRefresh(false);
    Variables vars(1);
    auto *list = child<VariableTreeListWidget>(&page, "treeWidgetVarList");
    list->setVars(vars.pointers());
    m_pager->setSamples(HistoryPager::table({1}, 1000, 10, 5));
    const QDateTime begin(QDate(2023, 1, 1), QTime(12, 0));
    // The editors' ranges follow only toggles and refreshes (the end's minimum
    // is still today's begin): open them to enter any pair.
    auto *beginEdit = child<QDateTimeEdit>(&page, "dateTimeEditBeginTime");
    auto *endEdit = child<QDateTimeEdit>(&page, "dateTimeEditEndTime");
    for (QDateTimeEdit *edit : {beginEdit, endEdit}) {
        edit->clearMinimumDateTime();
        edit->clearMaximumDateTime();
    }
    beginEdit->setDateTime(begin);
    endEdit->setDateTime(begin.addDays(days));
    // An editor silently clamps a date outside its range, so this confirms that the intended pair
    // was really entered.
    QCOMPARE(beginEdit->dateTime().daysTo(endEdit->dateTime()), qint64(days));
    // Rows already loaded stay when the range is refused.
    page.model()->append(batch({{5, {}}}));
    // The answer is prepared before the press because a modal box can hold up mousePress until it
    // is closed.
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box;
    if (refused)
        box = answers.acceptBox();
    // An accepted range shows no box (one that comes anyway is confirmed and kept).
    std::unique_ptr<TestSupport::BoxCollector> unexpected;
    if (!refused)
        unexpected = std::make_unique<TestSupport::BoxCollector>();
    // The press alone is enough for this button; no release is sent.
    QTest::mousePress(child<QToolButton>(&page, "toolButtonRefresh"), Qt::LeftButton);
    if (refused) {
        QVERIFY(answers.wait());
        QCOMPARE(box->text, QStringLiteral("时间范围不应超过365天，请修改后重试"));
        // A refusal has to come before the model is cleared and before a request is sent: the one
        // row stays and the server sees nothing.
        QCOMPARE(page.model()->rowCount(), 1);
        QCOMPARE(m_pager->requestCount(), 0);
    } else {
        QCOMPARE(unexpected->texts, QStringList());
        QTRY_COMPARE(m_pager->requestCount(), 1);
        QCOMPARE(page.model()->sn(), QString());
        // The begin travels as text holding the seconds since the epoch.
        QCOMPARE(m_pager->lastRequest().fields.value("beginTime"), QString::number(begin.toSecsSinceEpoch()));
    }
}

void tst_HistoricalWidget::autoRefreshConnections()
{
    HistoricalWidget page;
    auto *begin = child<QDateTimeEdit>(&page, "dateTimeEditBeginTime");
    // Counts refreshes by the warning that refreshData logs when no variable is checked. It
    // therefore works just as long as the list is empty, which is why variables come later in this
    // test.
    const auto refreshes = [&](auto change) {
        TestSupport::LogCapture log;
        change();
        return log.lines().filter("HistoricalWidget::refreshData: Checked var is empty").size();
    };
    // Each change moves the begin a minute back from its present value, so the editor sees a new
    // value and emits its signal.
    QCOMPARE(refreshes([&] { begin->setDateTime(begin->dateTime().addSecs(-60)); }), 1);
    page.setAutoRefresh(false);
    QVERIFY(child<QToolButton>(&page, "toolButtonRefresh")->isVisibleTo(&page));
    QCOMPARE(refreshes([&] { begin->setDateTime(begin->dateTime().addSecs(-60)); }), 0);
    // Switching on, off and on again must leave one connection. If they piled up, the next change
    // would refresh more than once.
    page.setAutoRefresh(true);
    page.setAutoRefresh(false);
    page.setAutoRefresh(true);
    QCOMPARE(refreshes([&] { begin->setDateTime(begin->dateTime().addSecs(-60)); }), 1);
    // A change of the list refreshes too.
    Variables vars(1);
    auto *list = child<VariableTreeListWidget>(&page, "treeWidgetVarList");
    // Five sample times inside the page's range (today's begin, moved back, to now).
    const QDateTime end = child<QDateTimeEdit>(&page, "dateTimeEditEndTime")->dateTime();
    // The begin has been moved back three times by 60 seconds, so even just after midnight the
    // range is 180 seconds long and holds the samples.
    QVERIFY(begin->dateTime().secsTo(end) >= 100);
    // The five samples lie 10 seconds apart, from 100 to 60 seconds before the end.
    m_pager->setSamples(HistoryPager::table({1}, int(end.toSecsSinceEpoch()) - 100, 10, 5));
    list->updateVars({vars.owned[0].get()});
    QTRY_COMPARE(page.model()->rowCount(), 5);
    QCOMPARE(page.model()->varCount(), 1);
    // Unchecking the only row refreshes into an empty model.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // Compared without waiting: with nothing checked the model is emptied during the call, as
    // there is no reply to wait for.
    QCOMPARE(page.model()->rowCount(), 0);
    QCOMPARE(page.model()->varCount(), 0);
}

void tst_HistoricalWidget::editorRanges()
{
    HistoricalWidget page;
    auto *begin = child<QDateTimeEdit>(&page, "dateTimeEditBeginTime");
    auto *end = child<QDateTimeEdit>(&page, "dateTimeEditEndTime");
    const QDateTime b = begin->dateTime();
    const QDateTime e = end->dateTime();
    // Each editor is bounded by the other: the begin may lie between the end less 365 days and the
    // end, and the end between the begin and 365 days after it.
    QCOMPARE(begin->minimumDateTime(), e.addDays(-365));
    QCOMPARE(begin->maximumDateTime(), e);
    QCOMPARE(end->minimumDateTime(), b);
    QCOMPARE(end->maximumDateTime(), b.addDays(365));
    // More than 365 days apart cannot be entered.
    end->setDateTime(b.addDays(400));
    QVERIFY(begin->dateTime().daysTo(end->dateTime()) <= 365);
    page.setAutoRefresh(false);
    const QDateTime now = QDateTime::currentDateTime();
    // Without automatic refreshing the outer bounds open to 50 years each way, measured from the
    // moment of the switch; hence the tolerance of 5 seconds. The begin still may not pass the
    // end.
    QVERIFY(qAbs(begin->minimumDateTime().secsTo(now.addYears(-50))) < 5);
    QVERIFY(qAbs(end->maximumDateTime().secsTo(now.addYears(50))) < 5);
    QCOMPARE(begin->maximumDateTime(), end->dateTime());
}

void tst_HistoricalWidget::pageLabelAndDate()
{
    HistoricalWidget page;
    page.updatePage(0);
    QCOMPARE(child<QLabel>(&page, "labelPage")->text(), QStringLiteral("第1页"));
    // Page indexes count from 0 and the label from 1, so index 6 reads as page 7.
    page.updatePage(6);
    QCOMPARE(child<QLabel>(&page, "labelPage")->text(), QStringLiteral("第7页"));
    Variables vars(1);
    page.model()->setVars(vars.pointers());
    const int t = int(QDateTime(QDate(2024, 2, 29), QTime(8, 0)).toSecsSinceEpoch());
    page.model()->append(batch({{t, {{1, "x"}}}}));
    // The scroll value is taken as a row number, and the label shows the date of that row.
    page.onScrollValueChanged(0);
    QCOMPARE(child<QLabel>(&page, "labelCurrentDate")->text(), QStringLiteral("2024-02-29"));
    QTest::ignoreMessage(QtWarningMsg, "HistoricalWidget::onScrollValueChanged: The table data is null 3");
    // The model has a single row, so row 3 has no time. The page warns and the label keeps the
    // date it had.
    page.onScrollValueChanged(3);
    QCOMPARE(child<QLabel>(&page, "labelCurrentDate")->text(), QStringLiteral("2024-02-29"));
}

void tst_HistoricalWidget::calendarJump()
{
    HistoricalWidget page;
    page.resize(724, 515);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // An empty model offers the editors' dates.
    QTest::mousePress(child<QToolButton>(&page, "toolButtonCalendar"), Qt::LeftButton);
    QCalendarWidget *calendar = nullptr;
    QTRY_VERIFY((calendar = qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget())));
    QCOMPARE(calendar->minimumDate(), child<QDateTimeEdit>(&page, "dateTimeEditBeginTime")->date());
    QCOMPARE(calendar->maximumDate(), child<QDateTimeEdit>(&page, "dateTimeEditEndTime")->date());
    QCOMPARE(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    // A QPointer turns null when its widget is deleted, so it shows that closing the popup
    // destroys it rather than just hiding it.
    QPointer<QCalendarWidget> guard(calendar);
    calendar->close();
    QTRY_VERIFY(!guard);
    // Rows newest first, over five days (06-10 06:00 to 06-14 00:00): the
    // first row at or after a midnight.
    Variables vars(1);
    page.model()->setVars(vars.pointers());
    HistoricalDataModel::Batch values;
    const QDateTime first(QDate(2024, 6, 10), QTime(6, 0));
    // Sixteen times, six hours apart: the last is 90 hours after the first, which is 06-14 00:00.
    for (int i = 0; i < 16; ++i)
        values[int(first.addSecs(i * 6 * 3600).toSecsSinceEpoch())] = {{1, record(0, 1, "v")}};
    page.model()->append(values);
    // Confirms that the rows stand newest first, which the calendar range and the jump below rely
    // on.
    QCOMPARE(page.model()->dateTimeAt(0), QDateTime(QDate(2024, 6, 14), QTime(0, 0)));
    QCOMPARE(page.model()->dateTimeAt(15), first);
    QTest::mousePress(child<QToolButton>(&page, "toolButtonCalendar"), Qt::LeftButton);
    QTRY_VERIFY((calendar = qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget())));
    // The range is read as the rows stand (latest first): the minimum (row 0,
    // 06-14) is set first, then the maximum (the last row, 06-10) pulls the
    // minimum down to it, which leaves the calendar one date.
    QCOMPARE(calendar->minimumDate(), QDate(2024, 6, 10));
    QCOMPARE(calendar->maximumDate(), QDate(2024, 6, 10));
    // The jump has to destroy the popup too. The date used next, 06-12, lies outside the
    // calendar's single date, so it could not be picked by clicking.
    guard = calendar;
    // The jump is driven through activated().
    emit calendar->activated(QDate(2024, 6, 12));
    QTRY_VERIFY(!guard);
    auto *table = child<HistoricalDataTableView>(&page, "tableView");
    // The search runs from the top and stops at the first row not before 06-12. Row 0, at 06-14,
    // already meets that.
    QCOMPARE(table->currentIndex().row(), 0);
    QTest::mousePress(child<QToolButton>(&page, "toolButtonCalendar"), Qt::LeftButton);
    QTRY_VERIFY((calendar = qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget())));
    guard = calendar;
    // No row reaches 07-01, so the search ends with a warning. The popup must go away all the
    // same.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("HistoricalWidget::showSkipCalendar: can't find date"));
    emit calendar->activated(QDate(2024, 7, 1));
    QTRY_VERIFY(!guard);
}

void tst_HistoricalWidget::exportCancelledStartsNothing()
{
    HistoricalWidget page;
    TestSupport::ModalAnswerer answers;
    QString caption;
    // Registered before the press, since the file dialog blocks until it is answered. The caption
    // is read while the dialog exists, and rejecting it stands for the user's cancel.
    answers.expect(
        [&caption](QWidget *w) {
            caption = w->windowTitle();
            static_cast<QDialog *>(w)->reject();
        },
        isFileDialog);
    QTest::mousePress(child<QToolButton>(&page, "toolButtonExport"), Qt::LeftButton);
    QVERIFY(answers.wait());
    // The caption tells the two exports apart: this one writes the loaded rows, while the one
    // below loads the rest first.
    QCOMPARE(caption, QStringLiteral("导出表格数据"));
    answers.expect(
        [&caption](QWidget *w) {
            caption = w->windowTitle();
            static_cast<QDialog *>(w)->reject();
        },
        isFileDialog);
    QTest::mousePress(child<QToolButton>(&page, "toolButtonExportAll"), Qt::LeftButton);
    QVERIFY(answers.wait());
    QCOMPARE(caption, QStringLiteral("加载并导出表格数据"));
    // A cancelled file choice must end the export before a progress window comes up, so none may
    // be visible now.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
                         [](QWidget *w) { return qobject_cast<ProgressDialog *>(w) && w->isVisible(); }));
}

void tst_HistoricalWidget::exportedFileIsACsvFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "plain" << "plain.csv";
    QTest::newRow("csv suffix") << "kept.csv" << "kept.csv";
    // The suffix is compared without regard to case, so the name stays as typed instead of
    // becoming KEPT.CSV.csv.
    QTest::newRow("upper-case suffix") << "KEPT.CSV" << "KEPT.CSV";
    // A different suffix is kept as part of the name and .csv is added after it.
    QTest::newRow("another suffix") << "table.old" << "table.old.csv";
}

void tst_HistoricalWidget::exportedFileIsACsvFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    HistoricalWidget page;
    // Each data row writes to a folder named after its tag, so the listing at the end can hold
    // just the file of that row.
    const QString folder = m_dir.filePath(QStringLiteral("suffix/") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(chooseFile(folder + QLatin1Char('/') + typed), isFileDialog);
        // A page without rows can be exported as well: the box still has to report success.
        TestSupport::BoxPtr box = answers.acceptBox();
        QTest::mousePress(child<QToolButton>(&page, "toolButtonExport"), Qt::LeftButton);
        QVERIFY(answers.wait());
        QCOMPARE(box->text, QStringLiteral("表格数据导出成功"));
    }
    // The whole listing is compared, so an extra file under the typed name would fail the test
    // too.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{written});
}

void tst_HistoricalWidget::exportTipComesAfterTheProgressWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::newRow("written") << "written.csv" << "表格数据导出成功";
    // Just the folder "tip" is created below, so opening a file in a folder inside it that does
    // not exist must fail.
    QTest::newRow("not opened") << "no-such-folder/table.csv" << "文件打开失败";
}

void tst_HistoricalWidget::exportTipComesAfterTheProgressWindow()
{
    // The progress window is kept on top: while it stayed up the tip came
    // under it, its text and confirm button hidden.
    QFETCH(QString, name);
    QFETCH(QString, tip);
    HistoricalWidget page;
    const QString path = m_dir.filePath(QStringLiteral("tip/") + name);
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("tip"))));
    auto progressShown = [] {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(), [](QWidget *w) {
            return qobject_cast<ProgressDialog *>(w) && w->isVisible();
        });
    };
    // Starts as true, so the test cannot pass unless the handler ran and found no progress window.
    bool shownWithTip = true;
    QString text;
    TestSupport::ModalAnswerer answers;
    answers.expect(chooseFile(path), isFileDialog);
    // The state is read inside the handler because it matters while the box is up; after the press
    // returns both windows may be gone.
    answers.expect(
        [&](QWidget *w) {
            auto *box = static_cast<MessageBox *>(w);
            shownWithTip = progressShown();
            text = box->text();
            box->accept();
        },
        isMessageBox);
    QTest::mousePress(child<QToolButton>(&page, "toolButtonExport"), Qt::LeftButton);
    QVERIFY(answers.wait());
    // Just the beginning is compared, which leaves room for more text after the tip.
    QVERIFY(text.startsWith(tip));
    QVERIFY2(!shownWithTip, "the progress window was up with the tip");
    QVERIFY(!progressShown());
}

void tst_HistoricalWidget::theRoad()
{
    // The project of the panel holds seven history items; the cloud holds
    // 700 sample times of each.
    LoaderScope loader;
    const QString sn = QStringLiteral("QXROAD01");
    auto *page = HistoricalWidget::showForDevice(sn);
    QVERIFY(page);
    page->resize(724, 515);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QCOMPARE(page->windowTitle(), QStringLiteral("历史数据(QXROAD01)"));
    ProjectVO *device = nullptr;
    // The device object appears some time after the page, so it is polled for. The page takes over
    // the serial number later still, once the windows of the loading have been answered.
    QTRY_VERIFY((device = DeviceObjectManager::instance()->getDeviceObject(sn)));
    QVERIFY(loader.answers.wait());
    QTRY_COMPARE(page->sn(), sn);

    // The first five variables are checked and their values page in.
    QList<int> checkedIds;
    auto *list = child<VariableTreeListWidget>(page, "treeWidgetVarList");
    for (const auto &var : list->getCheckedVars())
        checkedIds << var->id();
    // Five of the seven history items start out checked; the request and the chart must show the
    // same five.
    QCOMPARE(checkedIds.size(), 5);
    // (The samples come after the list exists, so the first refresh found an
    // empty cloud; refresh with data.)
    const QDateTime end = child<QDateTimeEdit>(page, "dateTimeEditEndTime")->dateTime();
    // The samples are a minute apart, so 700 of them begin 11 hours and 40 minutes before the end
    // and stop one minute before it.
    const int first = int(end.toSecsSinceEpoch()) - 700 * 60;
    QList<int> allIds;
    for (const auto &var : list->vars())
        allIds << var->id();
    m_pager->setSamples(HistoryPager::table(allIds, first, 60, 700, 4));
    // Switched off so that moving the begin does not already send a request; the button press then
    // starts a single query.
    page->setAutoRefresh(false);
    child<QDateTimeEdit>(page, "dateTimeEditBeginTime")->setDateTime(end.addDays(-1));
    QTest::mousePress(child<QToolButton>(page, "toolButtonRefresh"), Qt::LeftButton);
    QTRY_VERIFY(page->model()->rowCount() > 0);
    // Rows can be in the model while the operator is still at work, so both are awaited before the
    // loaded pages are counted.
    QTRY_VERIFY(!page->model()->listDataOperator()->isRunning());
    // The first page fills more than two table pages: the table at its top
    // asks for no second one.
    auto *table = child<HistoricalDataTableView>(page, "tableView");
    QTRY_VERIFY(table->pageCount() > 2);
    // Loading must have stopped after page 0, because the table stands at its top and is not near
    // the end of its rows.
    QCOMPARE(page->model()->pages().keys(), QList<int>{0});
    QCOMPARE(page->model()->varCount(), 5);
    QStringList sentIds = m_pager->lastRequest().fields.value("varIdList").split(",");
    QCOMPARE(sentIds.size(), 5);
    QCOMPARE(m_pager->lastRequest().fields.value("sn"), sn);

    // The chart draws the same model.
    QTest::mouseClick(child<QToolButton>(page, "toolButtonGraph"), Qt::LeftButton);
    auto *graph = child<HistoricalDataGraphView>(page, "graphicsView");
    QTRY_COMPARE(graph->seriesCount(), 5);
    QTest::mouseClick(child<QToolButton>(page, "toolButtonTable"), Qt::LeftButton);

    // The table pages through to the end of the range.
    auto *down = child<QPushButton>(page, "pushButtonPageDown");
    auto *last = child<QPushButton>(page, "pushButtonLastPage");
    // Each press moves one table page down, and coming near the bottom makes the next data page
    // load. The short wait lets the reply in, and the limit of 400 ends the loop if the end is
    // never reached.
    for (int i = 0; i < 400 && !page->model()->isAllDataGot(); ++i) {
        QTest::mousePress(down, Qt::LeftButton);
        QTest::mouseRelease(down, Qt::LeftButton);
        QTest::qWait(5);
    }
    QTRY_VERIFY(page->model()->isAllDataGot());
    // The button starts out disabled and may be used just when the whole range is loaded, since
    // the last page is not known earlier.
    QVERIFY(last->isEnabled());
    QTest::mousePress(last, Qt::LeftButton);
    QCOMPARE(table->firstVisibleRow(), table->verticalScrollBar()->maximum());
    QVERIFY(child<QLabel>(page, "labelPage")->text() != QStringLiteral("第1页"));
    const int rows = page->model()->rowCount();
    QVERIFY(rows >= 700);
    // The last row is the earliest sample of the range.
    QCOMPARE(page->model()->dateTimeAt(rows - 1).toSecsSinceEpoch(), qint64(first));

    // Both exports write their file.
    const QString loaded = m_dir.filePath(QStringLiteral("loaded.csv"));
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(chooseFile(loaded), isFileDialog);
        TestSupport::BoxPtr box = answers.acceptBox();
        QTest::mousePress(child<QToolButton>(page, "toolButtonExport"), Qt::LeftButton);
        QVERIFY(answers.wait());
        QCOMPARE(box->text, QStringLiteral("表格数据导出成功"));
    }
    QFile file(loaded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One line for the headings and one for each row, each ended by a carriage return and a line
    // feed.
    QCOMPARE(file.readAll().count("\r\n"), rows + 1);
    file.close();

    // Export all on a fresh query: it loads every page while exporting.
    child<QDateTimeEdit>(page, "dateTimeEditBeginTime")->setDateTime(end.addSecs(-3600 * 5));
    QTest::mousePress(child<QToolButton>(page, "toolButtonRefresh"), Qt::LeftButton);
    QTRY_VERIFY(page->model()->rowCount() > 0);
    QTRY_VERIFY(!page->model()->listDataOperator()->isRunning());
    // This must hold before the export, or the export would have no further page to load and the
    // test would show nothing.
    QVERIFY(!page->model()->isAllDataGot());
    const QString all = m_dir.filePath(QStringLiteral("all.csv"));
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(chooseFile(all), isFileDialog);
        TestSupport::BoxPtr box = answers.acceptBox();
        QTest::mousePress(child<QToolButton>(page, "toolButtonExportAll"), Qt::LeftButton);
        QVERIFY(answers.wait());
        QCOMPARE(box->text, QStringLiteral("表格数据导出成功"));
    }
    // The export loads into the page's own model, so afterwards the model is complete and its row
    // count fits the file.
    QVERIFY(page->model()->isAllDataGot());
    QFile allFile(all);
    QVERIFY(allFile.open(QIODevice::ReadOnly));
    QCOMPARE(allFile.readAll().count("\r\n"), page->model()->rowCount() + 1);
    allFile.close();

    // A cancelled export-all removes its file and says so.
    m_pager->holdPage(1);
    QTest::mousePress(child<QToolButton>(page, "toolButtonRefresh"), Qt::LeftButton);
    QTRY_VERIFY(page->model()->rowCount() > 0);
    QTRY_VERIFY(!page->model()->listDataOperator()->isRunning());
    const QString cancelled = m_dir.filePath(QStringLiteral("cancelled.csv"));
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(chooseFile(cancelled), isFileDialog);
        answers.expect(
            [&](QWidget *w) {
                auto *dialog = static_cast<ProgressDialog *>(w);
                // The file has to exist at this point, or its absence at the end would not prove
                // that the cancel removed it.
                QVERIFY(QFile::exists(cancelled));
                emit dialog->canceled();
            },
            [](QWidget *w) { return qobject_cast<ProgressDialog *>(w) != nullptr; });
        // Three windows are answered in turn: the file dialog, the progress window, and the box
        // that reports the cancel.
        TestSupport::BoxPtr box = answers.acceptBox();
        QTest::mousePress(child<QToolButton>(page, "toolButtonExportAll"), Qt::LeftButton);
        QVERIFY(answers.wait());
        QCOMPARE(box->text, QStringLiteral("取消操作"));
    }
    QVERIFY(!QFile::exists(cancelled));
    page->close();
}

void tst_HistoricalWidget::showForDeviceOncePerPanel()
{
    HistoricalWidget *first = HistoricalWidget::showForDevice(QStringLiteral("QXTWIN"));
    HistoricalWidget *again = HistoricalWidget::showForDevice(QStringLiteral("QXTWIN"));
    // One page is kept for each serial number, so a second call returns the page already open
    // instead of making a twin.
    QCOMPARE(again, first);
    HistoricalWidget *other = HistoricalWidget::showForDevice(QStringLiteral("QXOTHER"));
    QVERIFY(other != first);
    QCOMPARE(first->titleTag(), QStringLiteral("QXTWIN"));
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    QPointer<HistoricalWidget> guard(first);
    first->close();
    // A widget with WA_DeleteOnClose is deleted from the event loop, not inside close, hence the
    // polling.
    QTRY_VERIFY(!guard);
    // Asking again for the closed panel must give a page and not fail on the deleted one. The
    // result is not compared with first, since a new object may be placed at the old address.
    QVERIFY(HistoricalWidget::showForDevice(QStringLiteral("QXTWIN")) != nullptr);
}

QTEST_MAIN(tst_HistoricalWidget)
#include "tst_historicalwidget.moc"
