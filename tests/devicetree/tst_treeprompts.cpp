// The tree's prompts and their two dialogs: what the user types comes back
// exactly as typed on confirm and as nothing on cancel or close, whatever
// the text (empty, only spaces, long); the tree's default new-row and
// move-to-group actions take their answers.

#include "core/deviceinfo.h"
#include "devicetree/deviceeditdialog.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/treeitem.h"
#include "devicetree/treewidget.h"
#include "devicetree/treewidgetoperator.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "widgets/kit/lineedit.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

// Runs the tree's modal prompts as Qt Test cases and answers each dialog from a callback. A test
// first registers the callback with ModalAnswerer::expect, then makes the call that opens the
// dialog, and afterwards checks wait() and the values the callback stored in captured locals. That
// order matters, because the prompt returns its answer only after the dialog has ended. The
// callbacks share two helpers, one that types into a field and one that ends the dialog. The later
// cases use the dialogs alone, the tree's actions, and a prompt whose parent widget has been
// deleted.
static const TestSupport::Fixture fixture;

namespace {

// How the user ends a dialog.
enum End { Confirm, Cancel, CloseFrame };

// Takes the End value as an int because the data tables carry it in an int column. The buttons are
// looked up by object name, so both dialogs have to keep the names pushButtonConfirm and
// pushButtonCancel. Any value other than Confirm or Cancel closes the dialog.
void finish(QDialog *dialog, int end)
{
    if (end == Confirm)
        QTest::mouseClick(dialog->findChild<QPushButton *>("pushButtonConfirm"), Qt::LeftButton);
    else if (end == Cancel)
        QTest::mouseClick(dialog->findChild<QPushButton *>("pushButtonCancel"), Qt::LeftButton);
    else
        dialog->close();
}

// Types text into a cleared line edit, key by key as the user does.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    // Select and delete removes any preset first, so calling this with an empty text leaves an
    // empty field instead of the old one.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Key events carrying each character's text (Chinese included).
    for (const QChar c : text) {
        // The key code can be 0 because a line edit inserts the text an event carries. One press
        // goes out per UTF-16 unit, so "仓库" makes two. sendEvent delivers before it returns, which
        // lets the events live on the stack.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

DeviceInfo device(const QString &sn, const QString &name)
{
    DeviceInfo d;
    d.setDeviceSn(sn);
    d.setDeviceName(name);
    return d;
}

} // namespace

// QTest runs the private slots in the order declared and calls a slot named with the suffix _data
// first, to fill the rows that the test of the same name fetches. A new test has to be declared
// among these slots to run.
class tst_TreePrompts : public QObject
{
    Q_OBJECT

private slots:
    void createItemGivesANewLanRowEachCall();
    void askGroupName_data();
    void askGroupName();
    void chooseGroup_data();
    void chooseGroup();
    void dialogsWithoutThePrompt();
    void treeActionsTakeTheAnswers();
    void promptOutlivesItsWidget();
};

void tst_TreePrompts::createItemGivesANewLanRowEachCall()
{
    QWidget parent;
    TreeWidgetOperator prompts(&parent);
    // The caller owns what createItem returns. The rows are declared after the operator and its
    // parent, so they are destroyed before them.
    std::unique_ptr<TreeItem> first(prompts.createItem());
    std::unique_ptr<TreeItem> second(prompts.createItem());
    QVERIFY(first && second);
    QVERIFY(first.get() != second.get());
    for (TreeItem *row : {first.get(), second.get()}) {
        auto *device = qobject_cast<DeviceTreeItem *>(row);
        QVERIFY(device);
        QCOMPARE(device->itemType(), QStringLiteral("lan"));
        QCOMPARE(device->getDeviceInfo()->deviceSn(), QStringLiteral("0000000000"));
        QCOMPARE(device->getDeviceInfo()->deviceName(), QStringLiteral("新设备"));
    }
}

// The typed column has three meanings: a null QString() leaves the field alone, "" clears it, and
// any other text replaces the preset. So with the preset "车间", null confirmed gives "车间" while ""
// confirmed gives "".
void tst_TreePrompts::askGroupName_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("answer");
    // Typed one character at a time, so a length limit below 300 on the field would shorten the
    // answer and fail the row.
    const QString longName = QString(300, QChar(0x8f66)); // 300 x "车"
    QTest::newRow("typed and confirmed") << "车间" << "仓库" << int(Confirm) << "仓库";
    QTest::newRow("preset kept") << "车间" << QString() << int(Confirm) << "车间";
    QTest::newRow("emptied and confirmed") << "车间" << "" << int(Confirm) << "";
    QTest::newRow("only spaces come back untrimmed") << "" << "   " << int(Confirm) << "   ";
    QTest::newRow("surrounding spaces kept") << "" << " 仓 库 " << int(Confirm) << " 仓 库 ";
    QTest::newRow("a long name comes back whole") << "" << longName << int(Confirm) << longName;
    QTest::newRow("cancelled with a preset") << "车间" << "仓库" << int(Cancel) << "";
    QTest::newRow("closed by its frame") << "车间" << QString() << int(CloseFrame) << "";
}

void tst_TreePrompts::askGroupName()
{
    QFETCH(QString, current);
    QFETCH(QString, typed);
    QFETCH(int, end);
    QFETCH(QString, answer);
    QWidget parent;
    TreeWidgetOperator prompts(&parent);
    TestSupport::ModalAnswerer answers;
    QString title, preset;
    QWidget *dialogParent = nullptr;
    // The locals are captured by reference and have to outlive the prompt call. A QVERIFY that
    // fails in here returns from the lambda only, before finish is reached.
    answers.expect([&](QWidget *w) {
        auto *dialog = qobject_cast<GroupNameEditDialog *>(w);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        dialogParent = dialog->parentWidget();
        auto *edit = dialog->findChild<LineEdit *>("lineEditGroupName");
        QVERIFY(edit);
        preset = edit->text();
        // Tests for null, not for empty: "" must still go through typeInto so that the preset is
        // cleared.
        if (!typed.isNull())
            typeInto(edit, typed);
        finish(dialog, end);
    });
    const QString result = prompts.askGroupName(current);
    QVERIFY(answers.wait());
    QCOMPARE(title, QStringLiteral("分组名设置"));
    QCOMPARE(preset, current);
    QCOMPARE(dialogParent, &parent);
    // QString treats null and empty as equal, so a cancelled prompt may return either.
    QCOMPARE(result, answer);
    QCOMPARE(result.isNull() || result.isEmpty(), answer.isEmpty());
}

// The pick is applied before the typing, and -1 keeps the entry the dialog starts with. The
// cancelled rows pick index 1, "仓库", and still expect "", so a selection alone must not leak into
// the answer.
void tst_TreePrompts::chooseGroup_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<int>("pick");     // index to pick, or -1
    QTest::addColumn<QString>("typed"); // typed over the choice, or null
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("answer");
    const QStringList groups{"车间", "仓库", "办公室"};
    QTest::newRow("first listed by default") << groups << -1 << QString() << int(Confirm) << "车间";
    QTest::newRow("picked from the list") << groups << 2 << QString() << int(Confirm) << "办公室";
    QTest::newRow("a typed new name") << groups << -1 << "新分组" << int(Confirm) << "新分组";
    QTest::newRow("typed only spaces") << groups << -1 << "  " << int(Confirm) << "  ";
    QTest::newRow("typed empty") << groups << -1 << "" << int(Confirm) << "";
    QTest::newRow("empty list confirmed") << QStringList() << -1 << QString() << int(Confirm) << "";
    QTest::newRow("cancelled") << groups << 1 << QString() << int(Cancel) << "";
    QTest::newRow("closed by its frame") << groups << 1 << QString() << int(CloseFrame) << "";
}

void tst_TreePrompts::chooseGroup()
{
    QFETCH(QStringList, groups);
    QFETCH(int, pick);
    QFETCH(QString, typed);
    QFETCH(int, end);
    QFETCH(QString, answer);
    QWidget parent;
    TreeWidgetOperator prompts(&parent);
    TestSupport::ModalAnswerer answers;
    QString title;
    QStringList listed;
    // These start with values the checks below reject, so the test cannot pass unless the callback
    // has overwritten them.
    bool serialEnabled = true;
    QString serial = "x";
    answers.expect([&](QWidget *w) {
        auto *dialog = qobject_cast<DeviceEditDialog *>(w);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        auto *combo = dialog->findChild<QComboBox *>("comboBoxGroup");
        auto *sn = dialog->findChild<LineEdit *>("lineEditSerialNumber");
        QVERIFY(combo && sn);
        // Read before anything is picked or typed, so the list is what the prompt itself put in.
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        serialEnabled = sn->isEnabled();
        serial = sn->text();
        if (pick >= 0)
            combo->setCurrentIndex(pick);
        // A combo box has a line edit only while it is editable; otherwise lineEdit() is null.
        if (!typed.isNull())
            typeInto(combo->lineEdit(), typed);
        finish(dialog, end);
    });
    const QString result = prompts.chooseGroup(groups);
    QVERIFY(answers.wait());
    QCOMPARE(title, QStringLiteral("移动分组"));
    QCOMPARE(listed, groups);
    // The prompt asks for a group alone, so the dialog's serial number field has to be disabled
    // and empty.
    QVERIFY(!serialEnabled);
    QCOMPARE(serial, QString());
    QCOMPARE(result, answer);
}

// The dialogs on their own: the getters give what the fields hold, the
// serial number field follows its setters, a new group list replaces the old.
void tst_TreePrompts::dialogsWithoutThePrompt()
{
    DeviceEditDialog edit;
    QVERIFY(!edit.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(edit.size(), QSize(276, 95));
    edit.setSerialNumber(" QX0001 ");
    QCOMPARE(edit.serialNumber(), QStringLiteral(" QX0001 "));
    edit.setGroups({"a", "b"});
    // The second call must not add to the first: one entry is expected below, not three.
    edit.setGroups({"c"});
    auto *combo = edit.findChild<QComboBox *>("comboBoxGroup");
    QCOMPARE(combo->count(), 1);
    QVERIFY(combo->isEditable());
    // A name missing from the list can be held only because the combo box is editable.
    edit.setCurrentGroup("not listed");
    QCOMPARE(edit.getGroup(), QStringLiteral("not listed"));
    edit.setSerialNumberEnabled(false);
    QVERIFY(!edit.findChild<LineEdit *>("lineEditSerialNumber")->isEnabled());

    GroupNameEditDialog name;
    // This is the dialog's own title. askGroupName shows "分组名设置" instead, so the prompt has to set
    // its title itself.
    QCOMPARE(name.windowTitle(), QStringLiteral("组名编辑"));
    QCOMPARE(name.size(), QSize(286, 126));
    name.setGroupName("  ");
    QCOMPARE(name.getGroupName(), QStringLiteral("  "));
}

// The tree's own new-row and move-to-group actions, answered through the
// dialogs: a confirmed target moves the row, a cancel leaves it.
void tst_TreePrompts::treeActionsTakeTheAnswers()
{
    TreeWidget tree;
    tree.enableGroup(true);
    TreeItem *row = tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("10.0.0.7", "泵房")), "车间");
    tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("10.0.0.8", "水塔")), "仓库");
    tree.setCurrentItem(row->treeWidgetItem());

    {
        // Cancelled: the row stays where it was.
        TestSupport::ModalAnswerer answers;
        answers.expect([](QWidget *w) { finish(qobject_cast<QDialog *>(w), Cancel); });
        tree.actReGroupItem();
        QVERIFY(answers.wait());
        QCOMPARE(tree.groupNameOf(tree.findItem("10.0.0.7")), QStringLiteral("车间"));
    }
    {
        // The choice leaves out the row's own group; a typed new group is made.
        TestSupport::ModalAnswerer answers;
        QStringList offered;
        answers.expect([&](QWidget *w) {
            auto *combo = w->findChild<QComboBox *>("comboBoxGroup");
            for (int i = 0; i < combo->count(); ++i)
                offered << combo->itemText(i);
            typeInto(combo->lineEdit(), "办公室");
            finish(qobject_cast<QDialog *>(w), Confirm);
        });
        tree.actReGroupItem();
        QVERIFY(answers.wait());
        QVERIFY(!offered.contains("车间"));
        QVERIFY(offered.contains("仓库"));
        // Looked up again by serial number instead of reusing row, since a move may put a
        // different object in the tree.
        TreeItem *moved = tree.findItem("10.0.0.7");
        QVERIFY(moved);
        QCOMPARE(tree.groupNameOf(moved), QStringLiteral("办公室"));
        QVERIFY(tree.groupNames().contains("办公室"));
    }
    {
        // The new-row action adds the prompt's row to the current row's group.
        const int before = tree.getItems().size();
        // Makes "仓库" the current group. No answerer is set up because this action takes its row
        // from createItem without asking; the row is then found by its default serial number,
        // 0000000000.
        tree.setCurrentItem(tree.findItem("10.0.0.8")->treeWidgetItem());
        tree.actAddNewItem();
        QCOMPARE(tree.getItems().size(), before + 1);
        TreeItem *added = tree.findItem("0000000000");
        QVERIFY(added);
        QCOMPARE(tree.groupNameOf(added), QStringLiteral("仓库"));
    }
}

// A prompt whose widget is gone opens its dialog without a parent.
void tst_TreePrompts::promptOutlivesItsWidget()
{
    // Allocated on the heap so that it can be deleted while the operator still exists.
    auto *parent = new QWidget;
    TreeWidgetOperator prompts(parent);
    delete parent;
    TestSupport::ModalAnswerer answers;
    // A marker that is never dereferenced. The final check wants null, so it also proves that the
    // callback ran and stored the dialog's parent.
    QWidget *dialogParent = reinterpret_cast<QWidget *>(1);
    answers.expect([&](QWidget *w) {
        dialogParent = w->parentWidget();
        typeInto(w->findChild<QLineEdit *>("lineEditGroupName"), "A");
        finish(qobject_cast<QDialog *>(w), Confirm);
    });
    QCOMPARE(prompts.askGroupName("B"), QStringLiteral("A"));
    QVERIFY(answers.wait());
    QVERIFY(!dialogParent);
}

// Supplies a main that creates the QApplication the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_TreePrompts)
#include "tst_treeprompts.moc"
