/*
 * Checks the variable list of VariableTreeListWidget: how it is filled, ordered, labelled and
 * ticked, and when it rebuilds or signals. Variables reach the widget either through setSn, where
 * a project load completes later in the event loop, or straight through setVars and updateVars.
 * The outcome is read back from the tree rows, vars(), getCheckedVars() and the varsSeted signal.
 * Each test makes its own widget, while the settings written by initTestCase hold for the whole
 * run.
 */
#include "history/variabletreelistwidget.h"

#include "core/ostrelconfiguremanager.h"
#include "devices/memoryblockvariable.h"
#include "project/view/projectvo.h"

#include "tests/history/historytest.h"
#include "tests/history/testprojectloader.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Constructed during static initialization, so it exists before QTEST_MAIN creates the application
// object.
static const TestSupport::Fixture fixture;

using namespace historytest;

// Qt Test calls initTestCase first and then the other private slots in declaration order, so
// noLoaderWarnsOnce runs before the first LoaderScope is created here.
class tst_VariableTreeListWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noLoaderWarnsOnce();
    void setSnLoadsTheProject();
    void failedLoadKeepsTheList();
    void sortedByNameFirstFiveChecked();
    void captionsInRows();
    void setVarsTwiceRebuildsOnce();
    void updateVarsAlwaysAnnounces();
    void nullEntriesDropped();
    void destroyedVariableKeepsItsRow();
    void emptyProject();

private:
    // Lives as long as the test object, because the project path in the settings points into it.
    QTemporaryDir m_dir;
};

void tst_VariableTreeListWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    OstrelConfigureManager *settings = OstrelConfigureManager::instance();
    settings->setUserName(QStringLiteral("history-tester"));
    settings->setData(QStringLiteral("projectPath"), m_dir.filePath(QStringLiteral("projects")));
}

void tst_VariableTreeListWidget::noLoaderWarnsOnce()
{
    VariableTreeListWidget list;
    TestSupport::LogCapture log;
    list.setSn(QStringLiteral("QXNONE1"));
    // A different number from the first, so the single warning can't be explained by a repeated
    // number being skipped.
    list.setSn(QStringLiteral("QXNONE2"));
    QCOMPARE(log.lines().filter("No project loader is installed").size(), 1);
    QVERIFY(list.sn().isEmpty());
    QCOMPARE(list.topLevelItemCount(), 0);
}

void tst_VariableTreeListWidget::setSnLoadsTheProject()
{
    LoaderScope loader;
    VariableTreeListWidget list;
    // The spy has to be connected before setSn, or an early signal would be missed.
    QSignalSpy seted(&list, &VariableTreeListWidget::varsSeted);
    const QString sn = QStringLiteral("QXLIST01");
    list.setSn(sn);
    QCOMPARE(loader.loads, 1);
    QCOMPARE(loader.lastFlags, 1);
    QVERIFY(list.sn().isEmpty()); // not until the load has completed
    QTRY_COMPARE(seted.count(), 1);
    QVERIFY(loader.answers.wait());
    QCOMPARE(list.sn(), sn);
    ProjectVO *device = DeviceObjectManager::instance()->getDeviceObject(sn);
    QVERIFY(device);
    const QHash<int, MemoryBlockVariable *> items = device->getHisDataItems();
    QCOMPARE(items.size(), 7);
    QStringList names;
    for (MemoryBlockVariable *var : items)
        names << var->name();
    // QHash iterates in no fixed order, so the names are sorted here to give the order expected of
    // the rows.
    std::sort(names.begin(), names.end());
    QCOMPARE(list.topLevelItemCount(), 7);
    for (int i = 0; i < 7; ++i) {
        const MemoryBlockVariable *var = list.vars().at(i);
        QCOMPARE(var->name(), names.at(i));
        QCOMPARE(list.topLevelItem(i)->text(0), var->name() + "(" + var->caption() + ")");
        // Rows 0 to 4 start checked, rows 5 and 6 unchecked.
        QCOMPARE(list.topLevelItem(i)->checkState(0), i < 5 ? Qt::Checked : Qt::Unchecked);
    }
    QCOMPARE(list.getCheckedVars().size(), 5);
    // The same serial number starts no load.
    list.setSn(sn);
    QCOMPARE(loader.loads, 1);
}

void tst_VariableTreeListWidget::failedLoadKeepsTheList()
{
    LoaderScope loader(projectdb::Size(), true);
    VariableTreeListWidget list;
    auto a = variable(1, "a");
    list.setVars({a.get()});
    // Created after setVars, so the count covers only signals from the load attempt.
    QSignalSpy seted(&list, &VariableTreeListWidget::varsSeted);
    list.setSn(QStringLiteral("QXFAIL"));
    QCOMPARE(loader.loads, 1);
    // A signal that must not come can't be polled for, so the event loop gets a fixed 100 ms to
    // deliver a late one.
    QTest::qWait(100);
    QCOMPARE(seted.count(), 0);
    QVERIFY(list.sn().isEmpty());
    QCOMPARE(list.topLevelItemCount(), 1);
}

void tst_VariableTreeListWidget::sortedByNameFirstFiveChecked()
{
    // Owns the variables that vars refers to by raw pointer; declared before the widget, it is
    // destroyed after it.
    QList<std::shared_ptr<MemoryBlockVariable>> owned;
    QList<MemoryBlockVariable *> vars;
    int id = 1;
    for (const char *name : {"b", "a", "D", "e", "c", "g", "f"}) {
        owned << std::shared_ptr<MemoryBlockVariable>(variable(id++, QString::fromLatin1(name)).release());
        vars << owned.last().get();
    }
    VariableTreeListWidget list;
    list.updateVars(vars);
    QStringList rows;
    QStringList checked;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        rows << list.topLevelItem(i)->text(0);
        if (list.topLevelItem(i)->checkState(0) == Qt::Checked)
            checked << rows.last();
    }
    // The order is case-sensitive: 'D' (68) sorts before 'a' (97), which also puts D among the
    // five checked.
    QCOMPARE(rows, (QStringList{"D", "a", "b", "c", "e", "f", "g"}));
    QCOMPARE(checked, (QStringList{"D", "a", "b", "c", "e"}));
    QStringList names;
    for (const auto &var : list.getCheckedVars())
        names << var->name();
    // These variables have no caption, so row texts and names can be compared directly.
    QCOMPARE(names, checked);
}

void tst_VariableTreeListWidget::captionsInRows()
{
    auto a = variable(1, "temp", "温度");
    auto b = variable(2, "plain");
    VariableTreeListWidget list;
    list.setVars({a.get(), b.get()});
    QCOMPARE(list.topLevelItem(0)->text(0), QStringLiteral("temp(温度)"));
    QCOMPARE(list.topLevelItem(1)->text(0), QStringLiteral("plain"));
}

void tst_VariableTreeListWidget::setVarsTwiceRebuildsOnce()
{
    Variables vars(3);
    VariableTreeListWidget list;
    QSignalSpy changed(&list, &QTreeWidget::itemChanged);
    list.setVars(vars.pointers());
    // One itemChanged for each of the three new rows.
    QCOMPARE(changed.count(), 3);
    QTreeWidgetItem *first = list.topLevelItem(0);
    list.setVars(vars.pointers());
    QCOMPARE(changed.count(), 3);
    // Same count and same item address: the second, equal list left the rows alone.
    QCOMPARE(list.topLevelItem(0), first);
}

void tst_VariableTreeListWidget::updateVarsAlwaysAnnounces()
{
    Variables vars(2);
    QList<MemoryBlockVariable *> plain;
    for (const auto &v : vars.owned)
        plain << v.get();
    VariableTreeListWidget list;
    QSignalSpy seted(&list, &VariableTreeListWidget::varsSeted);
    list.updateVars(plain);
    list.updateVars(plain);
    // Unlike the rebuild in setVars, the signal isn't suppressed for an unchanged list.
    QCOMPARE(seted.count(), 2);
}

void tst_VariableTreeListWidget::nullEntriesDropped()
{
    Variables vars(6);
    QList<MemoryBlockVariable *> plain{nullptr};
    for (const auto &v : vars.owned)
        plain << v.get() << nullptr;
    VariableTreeListWidget list;
    list.updateVars(plain);
    // The input has 13 entries, one leading null plus six pairs of variable and null, and six
    // remain.
    QCOMPARE(list.vars().size(), 6);
    QCOMPARE(list.topLevelItemCount(), 6);
    QCOMPARE(list.getCheckedVars().size(), 5);
    // Through setVars a null entry keeps its place and gets no row.
    QList<QPointer<MemoryBlockVariable>> guarded = vars.pointers();
    guarded.insert(1, nullptr);
    // The expected warning must be registered before the call that logs it; the test fails if it
    // never arrives.
    QTest::ignoreMessage(QtWarningMsg, "VariableTreeListWidget::setVars: var is null");
    list.setVars(guarded);
    QCOMPARE(list.topLevelItemCount(), 6);
    QTest::ignoreMessage(QtWarningMsg, "VariableTreeListWidget::getCheckedVars: _vars size is not equal item count 7 6");
    // With seven entries against six rows, indexes no longer match, so nothing is returned instead
    // of variables paired with the wrong rows.
    QVERIFY(list.getCheckedVars().isEmpty());
}

void tst_VariableTreeListWidget::destroyedVariableKeepsItsRow()
{
    Variables vars(3);
    VariableTreeListWidget list;
    list.setVars(vars.pointers());
    // Destroying the object clears the widget's QPointer to it but removes neither the entry nor
    // the row, so the sizes still agree at three.
    vars.owned[1].reset();
    QCOMPARE(list.topLevelItemCount(), 3);
    const QList<QPointer<MemoryBlockVariable>> checked = list.getCheckedVars();
    QCOMPARE(checked.size(), 3);
    QVERIFY(checked.at(0));
    // Callers of getCheckedVars must therefore test each pointer before using it.
    QVERIFY(!checked.at(1));
}

void tst_VariableTreeListWidget::emptyProject()
{
    VariableTreeListWidget list;
    TestSupport::LogCapture log;
    list.updateVars({});
    QCOMPARE(list.topLevelItemCount(), 0);
    QVERIFY(list.getCheckedVars().isEmpty());
    // Zero entries match zero rows, so an empty list must not trigger the size mismatch warning.
    QVERIFY(log.lines().filter("getCheckedVars").isEmpty());
}

QTEST_MAIN(tst_VariableTreeListWidget)
#include "tst_variabletreelistwidget.moc"
