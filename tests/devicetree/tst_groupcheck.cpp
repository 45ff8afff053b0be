// The group row's check box follows its children one change at a time: every
// change, children taken out, added again or destroyed, and changes made while
// the group could not be checked; while its count is deferred, one recount at
// the end.

#include "devicetree/treegroupitem.h"
#include "tests/support/fixture.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <vector>

static const TestSupport::Fixture fixture;

class TestGroupCheck : public QObject
{
    Q_OBJECT

private slots:
    void followsEachChild();
    void childTakenOutAndAddedAgain();
    void childMovedToAnotherGroup();
    void destroyedChild();
    void changesWhileNotCheckable();
    void deferredCount();

private:
    // A checkable group with n checkable children.
    void makeGroup(int n);
    Qt::CheckState boxState() const;

    std::unique_ptr<TreeGroupItem> m_group;
    std::vector<std::unique_ptr<TreeItem>> m_rows; // go before the group

};

void TestGroupCheck::makeGroup(int n)
{
    m_rows.clear();
    m_group = std::make_unique<TreeGroupItem>();
    m_group->setCheckable(true);
    for (int i = 0; i < n; ++i) {
        m_rows.push_back(std::make_unique<TreeItem>());
        m_rows.back()->setCheckable(true);
        m_group->addChild(m_rows.back().get());
    }
}

Qt::CheckState TestGroupCheck::boxState() const
{
    auto *box = m_group->widget(0)->findChild<QCheckBox *>(QStringLiteral("checkBoxIsSelected"));
    return box ? box->checkState() : Qt::CheckState(-1);
}

void TestGroupCheck::followsEachChild()
{
    makeGroup(3);
    QCOMPARE(boxState(), Qt::Unchecked);
    m_rows[0]->setChecked(true);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    QVERIFY(!m_group->isChecked());
    m_rows[1]->setChecked(true);
    m_rows[2]->setChecked(true);
    QCOMPARE(boxState(), Qt::Checked);
    QVERIFY(m_group->isChecked());
    m_rows[1]->setChecked(false);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    QVERIFY(!m_group->isChecked());
    // Setting a row to the state it has changes nothing.
    m_rows[1]->setChecked(false);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    m_rows[0]->setChecked(false);
    m_rows[2]->setChecked(false);
    QCOMPARE(boxState(), Qt::Unchecked);
}

void TestGroupCheck::childTakenOutAndAddedAgain()
{
    makeGroup(3);
    for (const auto &row : m_rows)
        row->setChecked(true);
    QCOMPARE(boxState(), Qt::Checked);
    TreeItem *out = m_rows[2].get();
    m_group->removeChild(out);
    // A row outside the group no longer counts.
    out->setChecked(false);
    out->setChecked(true);
    m_rows[0]->setChecked(false);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    m_rows[0]->setChecked(true);
    QCOMPARE(boxState(), Qt::Checked);
    // Back in the group it counts once, not twice.
    m_group->addChild(out);
    QCOMPARE(boxState(), Qt::Checked);
    out->setChecked(false);
    m_rows[1]->setChecked(false);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    m_rows[0]->setChecked(false);
    QCOMPARE(boxState(), Qt::Unchecked);
    // Taken out and put back at once.
    for (const auto &row : m_rows)
        row->setChecked(true);
    m_group->removeChild(m_rows[0].get());
    m_group->addChild(m_rows[0].get());
    m_rows[0]->setChecked(false);
    m_rows[1]->setChecked(false);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
}

void TestGroupCheck::childMovedToAnotherGroup()
{
    makeGroup(2);
    TreeGroupItem other;
    other.setCheckable(true);
    auto otherBox = [&other] {
        return other.widget(0)->findChild<QCheckBox *>(QStringLiteral("checkBoxIsSelected"))->checkState();
    };
    TreeItem stay;
    stay.setCheckable(true);
    other.addChild(&stay);
    TreeItem *moved = m_rows[1].get();
    // The rows are not the other group's to delete, even when a check fails.
    const auto release = qScopeGuard([&] {
        other.removeChild(moved);
        other.removeChild(&stay);
    });
    moved->setChecked(true);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    m_group->removeChild(moved);
    other.addChild(moved);
    // Counted where it is now, once; the old group no longer hears of it.
    QCOMPARE(otherBox(), Qt::PartiallyChecked);
    moved->setChecked(false);
    QCOMPARE(otherBox(), Qt::Unchecked);
    moved->setChecked(true);
    // The old group's next change recounts it without the row.
    m_rows[0]->setChecked(true);
    QCOMPARE(boxState(), Qt::Checked);
    moved->setChecked(false);
    QCOMPARE(boxState(), Qt::Checked);
    moved->setChecked(true);
    stay.setChecked(true);
    QCOMPARE(otherBox(), Qt::Checked);
    QCOMPARE(boxState(), Qt::Checked);
    // While both counts are deferred, each group recounts its own rows.
    m_group->setCheckCountDeferred(true);
    other.setCheckCountDeferred(true);
    moved->setChecked(false);
    m_rows[0]->setChecked(false);
    m_group->setCheckCountDeferred(false);
    other.setCheckCountDeferred(false);
    QCOMPARE(boxState(), Qt::Unchecked);
    QCOMPARE(otherBox(), Qt::PartiallyChecked);
}

void TestGroupCheck::destroyedChild()
{
    makeGroup(3);
    m_rows[0]->setChecked(true);
    m_rows[1]->setChecked(true);
    m_rows.erase(m_rows.begin() + 1);
    m_rows[1]->setChecked(true);
    QCOMPARE(boxState(), Qt::Checked);
    m_rows[0]->setChecked(false);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
}

void TestGroupCheck::changesWhileNotCheckable()
{
    makeGroup(2);
    m_group->setCheckable(false);
    m_rows[0]->setChecked(true);
    m_rows[1]->setChecked(true);
    m_group->setCheckable(true);
    m_rows[1]->setChecked(false);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    m_rows[1]->setChecked(true);
    QCOMPARE(boxState(), Qt::Checked);
}

void TestGroupCheck::deferredCount()
{
    makeGroup(4);
    m_rows[0]->setChecked(true);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    m_group->setCheckCountDeferred(true);
    QVERIFY(m_group->isCheckCountDeferred());
    for (const auto &row : m_rows)
        row->setChecked(!row->isChecked());
    m_rows[1]->setChecked(false);
    m_rows.erase(m_rows.begin()); // an unchecked row destroyed meanwhile
    QCOMPARE(boxState(), Qt::PartiallyChecked); // not yet recounted
    m_group->setCheckCountDeferred(false);
    QVERIFY(!m_group->isCheckCountDeferred());
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    m_rows[0]->setChecked(true);
    QCOMPARE(boxState(), Qt::Checked);
    QVERIFY(m_group->isChecked());
    // Counting one by one again after the recount.
    m_rows[2]->setChecked(false);
    QCOMPARE(boxState(), Qt::PartiallyChecked);
    m_group->setCheckCountDeferred(true);
    for (const auto &row : m_rows)
        row->setChecked(false);
    m_group->setCheckCountDeferred(false);
    QCOMPARE(boxState(), Qt::Unchecked);
    QVERIFY(!m_group->isChecked());
}

QTEST_MAIN(TestGroupCheck)
#include "tst_groupcheck.moc"
