// The deferred deleter on its own: a budget a turn, rows and widgets by
// their costs, nothing deleted inside an event loop that began after the
// objects were given, inside the slot they were given in or while a hold
// lives, and objects deleted meanwhile skipped.

#include "tests/support/fixture.h"

#include "devicetree/deferreddeleter.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>

static const TestSupport::Fixture fixture;

namespace {

template<typename T>
int alive(const QList<QPointer<T>> &objects)
{
    return int(std::count_if(objects.begin(), objects.end(), [](const QPointer<T> &o) { return bool(o); }));
}

// One turn of the event loop, as the deleter's posted event sees it.
void turn()
{
    QCoreApplication::processEvents();
}

} // namespace

class TestDeferredDeleter : public QObject
{
    Q_OBJECT

private slots:
    void budgetATurn_data();
    void budgetATurn();
    void waitsOutNestedLoops();
    void waitsOutTheSlot_data();
    void waitsOutTheSlot();
    void waitsForTheLevelGiven_data();
    void waitsForTheLevelGiven();
    void rowsGoBeforeWidgets();
    void waitsOutHolds();
    void skipsObjectsDeletedMeanwhile();
};

void TestDeferredDeleter::budgetATurn_data()
{
    QTest::addColumn<bool>("widgets");
    QTest::addColumn<int>("perTurn");
    QTest::newRow("rows") << false << DeferredDeleter::kBudget / DeferredDeleter::kRowCost;
    QTest::newRow("widgets") << true << DeferredDeleter::kBudget / DeferredDeleter::kWidgetCost;
}

// A turn deletes what its budget buys, the rest waits for later turns; given
// widgets are hidden at once.
void TestDeferredDeleter::budgetATurn()
{
    QFETCH(bool, widgets);
    QFETCH(int, perTurn);
    DeferredDeleter *deleter = DeferredDeleter::instance();
    QWidget parent;
    parent.show();
    QList<QPointer<QObject>> objects;
    const int count = 2 * perTurn + 3;
    for (int i = 0; i < count; ++i) {
        if (widgets) {
            auto *w = new QWidget(&parent);
            w->show();
            objects << w;
            deleter->retireWidget(w);
            QVERIFY(!w->isVisible());
        } else {
            auto *o = new QObject;
            objects << o;
            deleter->retire(o);
        }
    }
    QCOMPARE(deleter->pending(), count);
    // The deletions posted so far delete none: a long list waits a turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(alive(objects), count);
    // Each later turn deletes at most a budget's worth, the first of them a
    // whole one.
    QList<int> deleted;
    for (int before = alive(objects), n = 0; before > 0 && n < 20; ++n) {
        turn();
        deleted << before - alive(objects);
        before = alive(objects);
    }
    QCOMPARE(alive(objects), 0);
    QCOMPARE(deleter->pending(), 0);
    deleted.removeAll(0);
    QVERIFY2(deleted.size() == 3 && deleted.first() == perTurn && deleted.at(1) == perTurn && deleted.last() == 3,
             qPrintable(QString::number(deleted.size())));
}

// An event loop begun after the objects came (a menu's exec, a modal dialog)
// deletes none of them; the loop they came in does, once back there.
void TestDeferredDeleter::waitsOutNestedLoops()
{
    QPointer<QObject> object;
    bool aliveInside = false;
    QEventLoop outer;
    QTimer::singleShot(0, [&] {
        object = new QObject;
        DeferredDeleter::instance()->retire(object);
        QEventLoop nested;
        QTimer::singleShot(100, &nested, &QEventLoop::quit);
        nested.exec();
        aliveInside = bool(object);
        QTimer::singleShot(50, &outer, &QEventLoop::quit);
    });
    outer.exec();
    QVERIFY(aliveInside);
    QVERIFY(!object);
}

void TestDeferredDeleter::waitsOutTheSlot_data()
{
    QTest::addColumn<int>("widgets");
    QTest::addColumn<int>("spinMs"); // 0: one processEvents()
    // A row and a budget's worth of widgets: the turns come from a timer.
    const int longList = DeferredDeleter::kBudget / DeferredDeleter::kWidgetCost;
    QTest::newRow("long list, processEvents") << longList << 0;
    QTest::newRow("long list, spun past the retries") << longList << 4 * DeferredDeleter::kNestedRetryMs;
    QTest::newRow("one row, spun") << 0 << 2 * DeferredDeleter::kNestedRetryMs;
}

// A slot of a row that gives the row away and then spins the event loop
// itself (processEvents, as a wait in a slot does) still has its row when it
// returns; the loop's own pass deletes it after.
void TestDeferredDeleter::waitsOutTheSlot()
{
    QFETCH(int, widgets);
    QFETCH(int, spinMs);
    DeferredDeleter *deleter = DeferredDeleter::instance();
    QTRY_COMPARE(deleter->pending(), 0);
    QWidget parent;
    QPointer<QObject> row = new QObject;
    QList<QPointer<QWidget>> letGo;
    bool aliveInside = false;
    bool widgetsInside = false;
    QEventLoop loop;
    QTimer::singleShot(0, row, [&] {
        deleter->retire(row);
        for (int i = 0; i < widgets; ++i) {
            letGo << new QWidget(&parent);
            deleter->retireWidget(letGo.last());
        }
        if (spinMs == 0)
            QCoreApplication::processEvents();
        else
            QTest::qWait(spinMs);
        aliveInside = bool(row);
        widgetsInside = alive(letGo) == widgets;
        loop.quit();
    });
    loop.exec();
    QVERIFY(aliveInside);
    QVERIFY(widgetsInside);
    QTRY_VERIFY(!row);
    QTRY_COMPARE(alive(letGo), 0);
}

void TestDeferredDeleter::waitsForTheLevelGiven_data()
{
    QTest::addColumn<bool>("forTheOuterLoop");
    QTest::newRow("for the loop outside") << true;
    QTest::newRow("for the nested loop itself") << false;
}

// An object given inside a nested loop for the loop outside it (a row a
// re-sort replaced under a modal dialog's loop) waits for that loop; so does
// one given for the nested loop itself, which a slot began.
void TestDeferredDeleter::waitsForTheLevelGiven()
{
    QFETCH(bool, forTheOuterLoop);
    QPointer<QObject> object;
    bool aliveInside = false;
    QEventLoop outer;
    QTimer::singleShot(0, [&] {
        const int level = forTheOuterLoop ? QThread::currentThread()->loopLevel() : -1;
        QEventLoop nested;
        QTimer::singleShot(0, &nested, [&] {
            object = new QObject;
            DeferredDeleter::instance()->retire(object, DeferredDeleter::kRowCost, level);
        });
        QTimer::singleShot(200, &nested, &QEventLoop::quit);
        nested.exec();
        aliveInside = bool(object);
        QTimer::singleShot(150, &outer, &QEventLoop::quit);
    });
    outer.exec();
    QVERIFY(aliveInside);
    QVERIFY(!object);
}

// A row's members may point into widgets the view let go before the row:
// the rows go first.
void TestDeferredDeleter::rowsGoBeforeWidgets()
{
    DeferredDeleter *deleter = DeferredDeleter::instance();
    QWidget parent;
    QPointer<QWidget> widget = new QWidget(&parent);
    auto *row = new QObject;
    bool widgetAlive = false;
    QObject::connect(row, &QObject::destroyed, [&] { widgetAlive = bool(widget); });
    deleter->retireWidget(widget);
    deleter->retire(row);
    QTRY_VERIFY(!widget);
    QVERIFY(widgetAlive);
}

// Nothing goes while a hold lives; the last release lets it go.
void TestDeferredDeleter::waitsOutHolds()
{
    DeferredDeleter *deleter = DeferredDeleter::instance();
    QPointer<QObject> object;
    auto first = std::make_unique<DeferredDeleter::Hold>();
    auto second = std::make_unique<DeferredDeleter::Hold>();
    QVERIFY(deleter->isHeld());
    QTimer::singleShot(0, [&] {
        object = new QObject;
        deleter->retire(object);
    });
    QTest::qWait(50);
    QVERIFY(object);
    first.reset();
    QTest::qWait(50);
    QVERIFY(object);
    second.reset();
    QVERIFY(!deleter->isHeld());
    QTRY_VERIFY(!object);
}

void TestDeferredDeleter::skipsObjectsDeletedMeanwhile()
{
    DeferredDeleter *deleter = DeferredDeleter::instance();
    QList<QPointer<QObject>> objects;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 4; ++i) {
            objects << new QObject;
            deleter->retire(objects.last());
        }
        // Given twice, and one deleted by its owner meanwhile.
        deleter->retire(objects.at(1));
        delete objects.at(2).data();
    });
    turn();
    QCOMPARE(alive(objects), 3);
    turn();
    QCOMPARE(alive(objects), 0);
    QCOMPARE(deleter->pending(), 0);
}

QTEST_MAIN(TestDeferredDeleter)
#include "tst_deferreddeleter.moc"
