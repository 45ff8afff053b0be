// The device-list loading progress on a clock the test moves: a growing count
// keeps it, a quiet count hides it after 3000 ms (10000 ms while the tree is
// busy), an unanswered list after 120000 ms; the label, the reported flag and
// the centring.

#include "mainwindow/loadingprogress.h"

#include "tests/support/fixture.h"

#include <QLabel>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

// Each test puts a LoadingProgress on a window, calls start() and then alters what it sees: the
// count and the busy flag behind its two callbacks, and the time in s_now, which init() installs
// as its clock. The decision to hide rests on how far s_now has moved, while the QTimers keep
// running on real time. A test therefore either calls check() or refresh() itself, or moves s_now
// first and lets the event loop reach the next tick.
static const TestSupport::Fixture fixture;

class tst_LoadingProgress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void startsShownAndBusy();
    void growingCountKeepsTheDialog();
    void quietCountHides_data();
    void quietCountHides();
    void devicesAlreadyHeldCountAsReported();
    void noAnswerHidesAfterTwoMinutes();
    void accountWithoutDevices();
    void refreshShowsTheCountAndStopsWhenHidden();
    void signalsRestartTheCheck();
    void centredOnTheWindow();

private:
    // Both callbacks capture this and read count and busy at call time, so a test changes the
    // members and the next check sees them. The object has to stay where it was built.
    struct Setup
    {
        QWidget window;
        int count = 0;
        bool busy = false;
        LoadingProgress *progress = nullptr;
        Setup()
        {
            window.setGeometry(100, 100, 382, 703);
            window.show();
            progress = new LoadingProgress(&window, [this] { return count; }, [this] { return busy; });
        }
    };

    // Static, so that the clock lambda reaches it without a capture; in milliseconds, like the
    // limits under test.
    static qint64 s_now;
};

qint64 tst_LoadingProgress::s_now = 0;

// Runs before each test and each data row, so time added by one case never counts in the next.
void tst_LoadingProgress::init()
{
    s_now = 1700000000000;
    LoadingProgress::setClock([] { return s_now; });
}

void tst_LoadingProgress::cleanupTestCase()
{
    LoadingProgress::setClock({});
}

void tst_LoadingProgress::startsShownAndBusy()
{
    Setup s;
    s.progress->start();
    QProgressDialog *dialog = s.progress->loadingDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), &s.window);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("加载中"));
    QCOMPARE(dialog->labelText(), QStringLiteral("设备列表加载中，请稍后...\n已加载：0"));
    // With minimum and maximum both 0, QProgressDialog shows a busy bar instead of a percentage.
    QCOMPARE(dialog->minimum(), 0);
    QCOMPARE(dialog->maximum(), 0);
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QVERIFY(dialog->minimumWidth() >= 420 && dialog->minimumHeight() >= 160);
    QVERIFY(!s.progress->listReported());
    QCOMPARE(s.progress->lastDeviceCount(), 0);
    QCOMPARE(s.progress->lastCountChange(), s_now);
    // This timer runs on real time and has lost a little since start(), so the check allows a
    // second below 120000.
    QCOMPARE(s.progress->loadingTimeoutTimer()->remainingTime() > 119000, true);
    QVERIFY(s.progress->loadingRefreshTimer()->isActive());
    QCOMPARE(s.progress->loadingRefreshTimer()->interval(), 500);
}

// Every step of 5000 ms is longer than the 3000 ms limit, yet the count differs from the stored
// one each time (20, 40, up to 200). check() then stores the new count and time instead of hiding.
void tst_LoadingProgress::growingCountKeepsTheDialog()
{
    Setup s;
    s.progress->start();
    s.progress->listUpdated();
    for (int page = 1; page <= 10; ++page) {
        s_now += 5000;
        s.count = page * 20;
        s.progress->check();
        QVERIFY(s.progress->loadingDialog()->isVisible());
        QCOMPARE(s.progress->lastDeviceCount(), s.count);
        QCOMPARE(s.progress->lastCountChange(), s_now);
    }
}

// Rows sit in pairs around each limit: 2999 and 3000 ms when idle, 9999 and 10000 ms when busy.
// With the clock set back 5000 ms the quiet time is negative, below either limit, so the dialog
// stays.
void tst_LoadingProgress::quietCountHides_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("quietMs");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("idle, 2999 ms") << false << 2999 << false;
    QTest::newRow("idle, 3000 ms") << false << 3000 << true;
    QTest::newRow("busy, 3000 ms") << true << 3000 << false;
    QTest::newRow("busy, 9999 ms") << true << 9999 << false;
    QTest::newRow("busy, 10000 ms") << true << 10000 << true;
    QTest::newRow("clock went back") << false << -5000 << false;
}

void tst_LoadingProgress::quietCountHides()
{
    QFETCH(bool, busy);
    QFETCH(int, quietMs);
    QFETCH(bool, hidden);
    Setup s;
    s.progress->start();
    s.count = 50;
    s.progress->listUpdated();
    s.progress->check(); // the count changed: stored, stays
    QVERIFY(s.progress->loadingDialog()->isVisible());
    // Set after the first check, which has stored 50 and the present time; the quiet period is
    // measured from there.
    s.busy = busy;
    s_now += quietMs;
    s.progress->check();
    QCOMPARE(s.progress->loadingDialog()->isVisible(), !hidden);
}

// A count of 30 before start() is taken as an answer without listUpdated(), so the 3000 ms limit
// applies and not the 120000 ms one.
void tst_LoadingProgress::devicesAlreadyHeldCountAsReported()
{
    Setup s;
    s.count = 30;
    s.progress->start();
    QVERIFY(s.progress->listReported());
    s_now += 3000;
    s.progress->check();
    QVERIFY(!s.progress->loadingDialog()->isVisible());
}

// The count stays 0 and listUpdated() is never called, so only the long limit can hide the dialog:
// 119999 ms keeps it, one more ends it.
void tst_LoadingProgress::noAnswerHidesAfterTwoMinutes()
{
    Setup s;
    s.progress->start();
    s_now += 119999;
    s.progress->check();
    QVERIFY(s.progress->loadingDialog()->isVisible());
    s_now += 1;
    // The next refresh tick runs the check.
    QTRY_VERIFY_WITH_TIMEOUT(!s.progress->loadingDialog()->isVisible(), 10000);
    QVERIFY(!s.progress->listReported());
}

// An empty list is still an answer: after listUpdated() the short limit holds with a count of 0,
// reached at 2000 + 1000 ms.
void tst_LoadingProgress::accountWithoutDevices()
{
    Setup s;
    s.progress->start();
    s.progress->listUpdated();
    s_now += 2000;
    s.progress->check();
    QVERIFY(s.progress->loadingDialog()->isVisible());
    s_now += 1000;
    s.progress->check();
    QVERIFY(!s.progress->loadingDialog()->isVisible());
}

void tst_LoadingProgress::refreshShowsTheCountAndStopsWhenHidden()
{
    Setup s;
    s.progress->start();
    s.count = 7;
    s.progress->refresh();
    QCOMPARE(s.progress->loadingDialog()->labelText(), QStringLiteral("设备列表加载中，请稍后...\n已加载：7"));
    QVERIFY(s.progress->listReported());
    QCOMPARE(s.progress->lastDeviceCount(), 7);
    QCOMPARE(s.progress->lastCountChange(), s_now);
    QVERIFY(s.progress->loadingCheckTimer()->isActive());
    s_now += 3000;
    QTRY_VERIFY_WITH_TIMEOUT(!s.progress->loadingDialog()->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!s.progress->loadingRefreshTimer()->isActive(), 10000);
    // Later signals start a timer whose check does nothing.
    s.progress->listUpdated();
    s.progress->treeBusyChanged(false);
    // Longer than both check intervals, 600 and 200 ms, so the check started by the last signals
    // has run by then.
    QTest::qWait(700);
    QVERIFY(!s.progress->loadingDialog()->isVisible());
}

void tst_LoadingProgress::signalsRestartTheCheck()
{
    Setup s;
    s.progress->start();
    // Without the refresh ticks only the check timer is left to hide the dialog at the end.
    s.progress->loadingRefreshTimer()->stop();
    s.progress->listUpdated();
    QCOMPARE(s.progress->loadingCheckTimer()->interval(), 600);
    QVERIFY(s.progress->loadingCheckTimer()->isActive());
    s.progress->treeBusyChanged(true);
    QCOMPARE(s.progress->loadingCheckTimer()->interval(), 600);
    // The end of the busy state shortens the wait from 600 to 200 ms. The callback's own flag
    // stays false throughout, so 3000 ms is enough below.
    s.progress->treeBusyChanged(false);
    QCOMPARE(s.progress->loadingCheckTimer()->interval(), 200);
    s_now += 3000;
    QTRY_VERIFY_WITH_TIMEOUT(!s.progress->loadingDialog()->isVisible(), 10000);
}

void tst_LoadingProgress::centredOnTheWindow()
{
    Setup s;
    s.progress->start();
    QProgressDialog *dialog = s.progress->loadingDialog();
    s.window.move(300, 50);
    s.window.setWindowTitle("title"); // a title centres it again
    // QRect::right() is left + width - 1, so the halves are whole-number divisions and must be
    // taken the same way as here. For an unframed window at 300, 382 wide, the middle is (300 +
    // 681) / 2 = 490; a dialog 420 wide then starts at 280, left of the window.
    const QRect w = s.window.frameGeometry();
    const QRect d = dialog->frameGeometry();
    QCOMPARE(d.topLeft(), QPoint((w.left() + w.right()) / 2 - d.width() / 2, (w.top() + w.bottom()) / 2 - d.height() / 2));
}

QTEST_MAIN(tst_LoadingProgress)
#include "tst_loadingprogress.moc"
