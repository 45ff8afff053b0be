/*
 * Tests the touch-screen controls (buttons, lamps, number and text fields, bar graphs, clocks) by
 * feeding them memory variables and reading back state, shown text or requested writes. Most input
 * tests follow one path: build an item in a scene, attach a variable, switch the scene to Working,
 * spy on the variable's request signal, then press and release the item through click(). Where a
 * press opens a modal dialog, the answer is queued before the click. The data-driven tests take
 * their inputs and expected results from the matching _data slot. The current device key and the
 * clock source are static state, so the tests that change them set them back at the end.
 */
#include "devices/memoryblockvariable.h"
#include "project/objects/pomanager.h"
#include "screen/buttonitems.h"
#include "screen/clockitems.h"
#include "screen/lampitems.h"
#include "screen/numberitems.h"
#include "screen/scene.h"
#include "screen/textitems.h"
#include "tests/screen/screentest.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/projectdbbuilder.h"
#include "widgets/kit/inputdialog.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Defined at namespace scope so that it is constructed before main() runs, ahead of the
// application object and all the test slots.
static const TestSupport::Fixture fixture;

using namespace ScreenTest;

namespace {

// Only a null QString skips setValue; an empty but non-null one such as "" is still set. The value
// goes in before the caller attaches an item or a spy, so neither sees it as a change. The owner
// deletes the variable, so it has to outlive the item's use of it.
MemoryBlockVariable *newVariable(int type, const QString &value, QObject *owner, int length = 1)
{
    int t = type;
    auto *v = new MemoryBlockVariable(0, t, length);
    v->setParent(owner);
    if (!value.isNull())
        v->setValue(value);
    return v;
}

// Calls the item's handlers directly instead of going through a view, so no window is needed. The
// press handler may run a modal dialog and may even return with the item deleted. The release is
// therefore sent only if the item still exists and still reports a press as due.
void click(AbstractItem *item)
{
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(item->sceneBoundingRect().center());
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    // Becomes null when the item is destroyed during the press; the raw pointer must not be used
    // after the next line.
    QPointer<AbstractItem> guard(item);
    item->mousePressEvent(&press);
    if (guard && guard->isPressDue()) {
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setScenePos(press.scenePos());
        release.setButton(Qt::LeftButton);
        guard->mouseReleaseEvent(&release);
    }
}

// The two key points are opposite corners, so the item covers the given size from the origin.
// click() needs this, because it aims at the centre of the bounding rectangle.
template <typename T>
T *make(Scene *scene, const QSizeF &size = QSizeF(60, 30))
{
    auto *item = new T(nullptr, scene);
    item->setKeyPoints({QPointF(0, 0), QPointF(size.width(), size.height())});
    return item;
}

// Flattens the spy to the first argument of each emission, in order of emission, so that one
// comparison checks the values, their number and their sequence.
QStringList writes(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.first().toString();
    return out;
}

// Answers the next number entry with the value, or cancels it.
void answerDouble(TestSupport::ModalAnswerer &answers, double value, bool accept = true)
{
    // The first callback drives the dialog and the second picks which widget counts as the awaited
    // one. Queue this before the click, since the press handler does not return while the dialog
    // is open.
    answers.expect(
        [value, accept](QWidget *widget) {
            auto *input = static_cast<InputDialog *>(widget);
            if (!accept) {
                input->reject();
                return;
            }
            // Twelve significant digits keep entries as a user would type them: 12.34 becomes
            // "12.34" and 30.0 becomes "30".
            input->setTextValue(QString::number(value, 'g', 12));
            input->accept();
        },
        [](QWidget *widget) { return qobject_cast<InputDialog *>(widget) != nullptr; });
}

// Enters the text verbatim, for entries that answerDouble cannot express, such as the hexadecimal
// "ff" or the invalid "fg".
void answerText(TestSupport::ModalAnswerer &answers, const QString &text)
{
    answers.expect(
        [text](QWidget *widget) {
            auto *input = static_cast<InputDialog *>(widget);
            input->setTextValue(text);
            input->accept();
        },
        [](QWidget *widget) { return qobject_cast<InputDialog *>(widget) != nullptr; });
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for its
// namesake. Tests build their own items and variables; the temporary directory is the one member
// they have in common, and it is removed with the object.
class TestControls : public QObject
{
    Q_OBJECT
    QTemporaryDir m_projects;

private slots:
    // Function 1 inverts the current value, with any non-zero value counting as on, so 5 leads to
    // "0". Function 2 writes twice, the effect on press and its opposite on release; an effect of
    // 7 acts like 1 and gives "1" then "0". Functions 3 and 4 write a fixed "0" or "1" once.
    void bitButton_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("toggle 0") << 1 << 0 << "0" << QStringList{"1"};
        QTest::newRow("toggle 5") << 1 << 0 << "5" << QStringList{"0"};
        QTest::newRow("momentary 1") << 2 << 1 << "0" << QStringList{"1", "0"};
        QTest::newRow("momentary 0") << 2 << 0 << "1" << QStringList{"0", "1"};
        QTest::newRow("momentary 7") << 2 << 7 << "1" << QStringList{"1", "0"};
        QTest::newRow("reset") << 3 << 0 << "1" << QStringList{"0"};
        QTest::newRow("set") << 4 << 0 << "0" << QStringList{"1"};
        QTest::newRow("function 9") << 9 << 0 << "1" << QStringList{"1"};
    }
    void bitButton()
    {
        QFETCH(int, function);
        QFETCH(int, effect);
        QFETCH(QString, current);
        QFETCH(QStringList, written);
        QObject owner;
        Scene scene;
        auto *button = make<BitButton>(&scene);
        button->setFunction(function);
        button->setTouchEffect(effect);
        MemoryBlockVariable *var = newVariable(0, current, &owner);
        button->setWriteVar(var);
        scene.setMode(Scene::Working);
        // Created after the set-up, so only requests caused by the click are counted. The spy sees
        // what the button asks for, not what the variable ends up holding.
        QSignalSpy spy(var, &MemoryBlockVariable::requestSetValue);
        click(button);
        QCOMPARE(writes(spy), written);
    }

    // A release writes only for a press that took effect.
    void bitButtonReleaseNeedsEffect()
    {
        // Uses the momentary function because it normally writes on release too, so a stray
        // release would show up as a write even where the press itself wrote nothing.
        QObject owner;
        Scene scene;
        QGraphicsView view(&scene);
        scene.setWidth(100);
        scene.setHeight(100);
        view.show();
        QApplication::setActiveWindow(&view);
        // Unlike the other click tests, this one shows the scene in a real view and goes on only
        // once that window is active.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto *button = make<BitButton>(&scene);
        button->setFunction(2);
        button->setTouchEffect(1);
        MemoryBlockVariable *var = newVariable(0, "0", &owner);
        button->setWriteVar(var);
        scene.setMode(Scene::Working);
        QSignalSpy spy(var, &MemoryBlockVariable::requestSetValue);
        // Locked: nothing at all.
        button->setEnable(false);
        // This is also an assertion: the test fails if the message never comes. It proves that the
        // release reached the locked item and was turned away there.
        QTest::ignoreMessage(QtWarningMsg, "AbstractItem::mouseReleaseEvent: this isEnable false");
        click(button);
        QVERIFY(spy.isEmpty());
        // Let go before the press time: nothing either.
        button->setEnable(true);
        // click() sends the release straight after the press, so the required hold of 500 cannot
        // be reached.
        button->setPressTime(500);
        click(button);
        QVERIFY(spy.isEmpty());
    }

    // The state follows the monitored value: "2" gives state 1 because any non-zero number is on.
    // Text that is no number logs a warning and leaves the state at 0.
    void bitButtonState()
    {
        QObject owner;
        BitButton button(nullptr, nullptr);
        TextVO off;
        TextVO on;
        // The index in the last argument selects the state the property belongs to, so both states
        // are filled in before the first value arrives.
        button.assignProperty("text", QVariant::fromValue(off), 0);
        button.assignProperty("text", QVariant::fromValue(on), 1);
        MemoryBlockVariable *var = newVariable(0, "0", &owner);
        button.setMonitorVar(var);
        var->setValue("2");
        QCOMPARE(button.state(), 1);
        var->setValue("0");
        QCOMPARE(button.state(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("BitButton::on_valueChanged: The value is not a bool type"));
        var->setValue("abc");
        QCOMPARE(button.state(), 0);
    }

    // The step is 5 and the range 0 to 100. From 95 the sum is exactly 100 and is requested; from
    // 96 it would be 101 and nothing is sent. Function 5 may land on the minimum (5 - 5 = 0),
    // whereas function 7 stops short of it, so the same start value gives no request.
    void wordButtonSteps_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("adds");
        QTest::newRow("add within") << 4 << "95" << 1;
        QTest::newRow("add beyond") << 4 << "96" << 0;
        QTest::newRow("subtract onto the minimum") << 5 << "5" << 1;
        QTest::newRow("repeat-subtract onto the minimum") << 7 << "5" << 0;
    }
    void wordButtonSteps()
    {
        QFETCH(int, function);
        QFETCH(QString, current);
        QFETCH(int, adds);
        QObject owner;
        Scene scene;
        auto *button = make<WordButton>(&scene);
        button->setFunction(function);
        button->setConstValue("5");
        button->setMaxnum("100");
        button->setMinum("0");
        // Far longer than the test runs, so a repeating function cannot fire a second step between
        // press and release and upset the count.
        button->setDelayTime(100000);
        MemoryBlockVariable *var = newVariable(0, current, &owner);
        button->setWriteVar(var);
        scene.setMode(Scene::Working);
        // Steps go out as an add request with the difference, not as a new value, so this test
        // watches a different signal from the other button tests.
        QSignalSpy spy(var, &MemoryBlockVariable::requestAddValue);
        click(button);
        QCOMPARE(spy.count(), adds);
        QVERIFY(!button->isRepeating()); // the release ends any repetition
    }

    // A constant that does not parse as a number is warned about but kept, and function 1 writes
    // it out unchanged. A decimal count of 16, by contrast, is refused and the earlier count of 2
    // remains.
    void wordButtonConstantAndWarnings()
    {
        QObject owner;
        Scene scene;
        auto *button = make<WordButton>(&scene);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("WordButton::setConstValue: Failed"));
        button->setConstValue("12.5x");
        button->setFunction(1);
        MemoryBlockVariable *var = newVariable(0, "0", &owner);
        button->setWriteVar(var);
        scene.setMode(Scene::Working);
        QSignalSpy spy(var, &MemoryBlockVariable::requestSetValue);
        click(button);
        QCOMPARE(writes(spy), QStringList{"12.5x"});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("WordButton::setDecimalDigits: .*refused"));
        button->setDecimalDigits(16);
        QCOMPARE(button->decimalDigits(), 2);
    }

    // The entry variant: bounds shifted, the result raw; deleted inside the dialog, nothing runs.
    void wordButtonEntry()
    {
        QObject owner;
        Scene scene;
        auto *button = make<WordButton>(&scene);
        button->setFunction(2);
        button->setMinum("0");
        // Bounds are in raw units. With two decimals the dialog works with 0.00 to 100.00, and an
        // entry of 12.34 is written as 12.34 * 100 = 1234.
        button->setMaxnum("10000");
        button->setDecimalDigits(2);
        MemoryBlockVariable *var = newVariable(0, "0", &owner);
        button->setWriteVar(var);
        scene.setMode(Scene::Working);
        QSignalSpy spy(var, &MemoryBlockVariable::requestSetValue);
        {
            TestSupport::ModalAnswerer answers;
            answerDouble(answers, 12.34);
            click(button);
            QVERIFY(answers.wait());
        }
        QCOMPARE(writes(spy), QStringList{"1234"});
        QPointer<WordButton> guard(button);
        {
            TestSupport::ModalAnswerer answers;
            // Accepts a valid entry after destroying the button, so the press handler resumes with
            // a successful result but no item. It must notice this before touching its members or
            // writing.
            answers.expect([button](QWidget *widget) {
                delete button; // a forced logout replaced the screen
                static_cast<InputDialog *>(widget)->setTextValue("1");
                static_cast<InputDialog *>(widget)->accept();
            });
            click(button);
            QVERIFY(answers.wait());
        }
        QVERIFY(!guard);
        // The one request is still the 1234 from the first dialog; the spy stays valid because it
        // watches the variable, which the owner keeps alive.
        QCOMPARE(spy.count(), 1);
    }

    // Without word-bit mode any non-zero value lights the lamp, negative ones included. With it,
    // one bit decides: 8 is binary 1000, so bit 3 is set, while 7 is 0111 and it is clear. The
    // large values probe bit 31: it is clear in 2147483647 (2^31 - 1) and set in 3000000000, which
    // does not fit a signed 32-bit integer and so must not be parsed as one.
    void bitLamp_data()
    {
        QTest::addColumn<bool>("wordBit");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("state");
        QTest::newRow("0") << false << 0 << "0" << 0;
        QTest::newRow("7") << false << 0 << "7" << 1;
        QTest::newRow("-1") << false << 0 << "-1" << 1;
        QTest::newRow("bit 3 of 8") << true << 3 << "8" << 1;
        QTest::newRow("bit 3 of 7") << true << 3 << "7" << 0;
        QTest::newRow("bit 31 of -1") << true << 31 << "-1" << 1;
        QTest::newRow("bit 31 of 2147483647") << true << 31 << "2147483647" << 0;
        QTest::newRow("unsigned 3000000000, bit 31") << true << 31 << "3000000000" << 1;
        QTest::newRow("unsigned 3000000000") << false << 0 << "3000000000" << 1;
    }
    void bitLamp()
    {
        QFETCH(bool, wordBit);
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(int, state);
        QObject owner;
        BitLamp lamp(nullptr, nullptr);
        lamp.assignProperty("flagDrawText", false, 0);
        lamp.assignProperty("flagDrawText", true, 1);
        lamp.setIsWordBit(wordBit);
        lamp.setWordBitIndex(index);
        // The starting value "1" differs from the value in each row, so the later setValue is a
        // real change for the lamp to react to.
        MemoryBlockVariable *var = newVariable(1, "1", &owner);
        lamp.setMonitorVar(var);
        var->setValue(value);
        QCOMPARE(lamp.state(), state);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("BitLamp::setWordBitIndex: Invalid value"));
        // An index outside the word is refused with a warning, and the index from the row stays in
        // force.
        lamp.setWordBitIndex(33);
        QCOMPARE(lamp.wordBitIndex(), index);
    }

    // Covers the three ways a value selects a state. Type 1 takes the value as the state number,
    // dropping the fraction. Type 2 needs exactly one set bit and uses its position. Type 3 looks
    // the value up in a configured map. A value that matches no state gives -1.
    void multiStateLamp()
    {
        QObject owner;
        MultiStateLamp lamp(nullptr, nullptr);
        for (int i = 0; i < 4; ++i)
            lamp.assignProperty("flagDrawText", true, i);
        MemoryBlockVariable *var = newVariable(0, "0", &owner);
        lamp.setMonitorVar(var);
        lamp.setStatusValueMapType(2);
        // 4 is 2^2, so state 2 is chosen; 6 has bits 1 and 2 set and is therefore ambiguous, which
        // gives -1.
        var->setValue("4");
        QCOMPARE(lamp.state(), 2);
        var->setValue("6");
        QCOMPARE(lamp.state(), -1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Ignore conflict value"));
        // The position in the list is the state number. The second 10, at position 2, conflicts
        // with state 0 and is dropped, but it still uses up its position, so 30 belongs to state 3
        // and not 2.
        lamp.setValueStateMap("10+20+10+30", "+");
        QCOMPARE(lamp.valueStateMap().value(30), 3);
        // The repeated 10 stays with state 0; state 2 gets no value.
        lamp.setStatusValueMapType(3);
        QCOMPARE(lamp.valueStateMap(), (QHash<int, int>{{10, 0}, {20, 1}, {30, 3}}));
        // Reverse look-up from state to value. State 2 lost its value to the conflict, so it
        // returns 0 with ok set to false; callers must test ok, as 0 alone could be a genuine
        // code.
        const QList<QPair<int, bool>> codes{{10, true}, {20, true}, {0, false}, {30, true}};
        for (int k = 0; k < codes.size(); ++k) {
            bool ok = true;
            QCOMPARE(lamp.stateCode(k, &ok), codes.at(k).first);
            QCOMPARE(ok, codes.at(k).second);
        }
        var->setValue("10");
        QCOMPARE(lamp.state(), 0);
        var->setValue("30");
        QCOMPARE(lamp.state(), 3);
        // The map is replaced while type 2 is active and used once type 3 is back, which shows
        // that it is stored whatever the active type is.
        lamp.setStatusValueMapType(2);
        lamp.setValueStateMap("5+7+9", "+");
        lamp.setStatusValueMapType(3);
        var->setValue("7");
        QCOMPARE(lamp.state(), 1);
        // 8 is not among 5, 7 and 9, and no nearest match is taken.
        var->setValue("8");
        QCOMPARE(lamp.state(), -1);
        lamp.setStatusValueMapType(1);
        var->setValue("2.9");
        QCOMPARE(lamp.state(), 2);
        QString many;
        // Builds 1001 entries, one list that is refused as a whole: the map keeps its three
        // entries instead of being cut to a limit.
        for (int i = 0; i < 1001; ++i)
            many += QString::number(i) + "+";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("MultiStateLamp::setValueStateMap: more states"));
        lamp.setValueStateMap(many, "+");
        QCOMPARE(lamp.valueStateMap().size(), 3);
    }

    // Function 2 steps forward, 3 back, and 4 and 5 do the same with wrapping. Under type 2, value
    // 4 is state 2, so the next state 3 is written as 2^3 = 8. Wrapping forward from 8 writes 0,
    // and from 0, which has no bit set, the next write is 1. Under type 3 the value 9 is state 2,
    // the last of three, so the wrap writes state 0's value, 5. An empty expectation means no
    // write at all.
    void multiStateButton_data()
    {
        QTest::addColumn<int>("mapType");
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("value"); // the monitored value before the press
        QTest::addColumn<QString>("written");
        QTest::newRow("type 2, next from 2") << 2 << 2 << "4" << "8";
        QTest::newRow("type 2, wrap from 3") << 2 << 4 << "8" << "0";
        QTest::newRow("type 2, wrap from invalid") << 2 << 4 << "0" << "1";
        QTest::newRow("type 2, back from 0") << 2 << 5 << "1" << "8";
        QTest::newRow("type 3, wrap from 2") << 3 << 4 << "9" << "5";
        QTest::newRow("type 1, previous at 0") << 1 << 3 << "0" << "";
    }
    void multiStateButton()
    {
        QFETCH(int, mapType);
        QFETCH(int, function);
        QFETCH(QString, value);
        QFETCH(QString, written);
        QObject owner;
        Scene scene;
        auto *button = make<MultiStateButton>(&scene);
        for (int i = 0; i < 4; ++i)
            button->assignProperty("flagDrawText", true, i);
        button->setStatusValueMapType(mapType);
        button->setValueStateMap("5+7+9", "+");
        // Type 3 has just the three mapped values 5, 7 and 9, so the count must be 3 for the wrap
        // to come after 9; the other types use all four states.
        button->setStatusCount(mapType == 3 ? 3 : 4);
        button->setFunction(function);
        // The state is read from one variable and the result written to another. The start value
        // 100 appears in no row, so setting the row's value below is a change that the button
        // receives.
        MemoryBlockVariable *monitor = newVariable(0, "100", &owner);
        MemoryBlockVariable *out = newVariable(0, "0", &owner);
        button->setMonitorVar(monitor);
        button->setWriteVar(out);
        monitor->setValue(value);
        scene.setMode(Scene::Working);
        QSignalSpy spy(out, &MemoryBlockVariable::requestSetValue);
        click(button);
        QCOMPARE(writes(spy), written.isEmpty() ? QStringList() : QStringList{written});
    }

    // Raw integers are shifted by the decimal count, so -1 with two decimals shows -0.01. Scaling
    // is value * gain + offset: 2.25 * 2 + 1 = 5.5, and for an integer type 7 * 0.5 = 3.5 is cut
    // to 3. Hexadecimal shows a negative number as its 64-bit pattern. Display type 7 passes the
    // text through unscaled, so 7 stays 7 despite a gain of 2. Input that is not a single number
    // shows as zero.
    void numberDisplay_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("display");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("scale");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("decimal -1") << 0 << 0 << 2 << "" << false << 1.0 << 0.0 << "-1" << "-0.01";
        QTest::newRow("not a number") << 0 << 0 << 2 << "" << false << 1.0 << 0.0 << "abc" << "0.00";
        QTest::newRow("123.45") << 3 << 0 << 2 << "" << false << 1.0 << 0.0 << "12345" << "123.45";
        QTest::newRow("hex -1") << 3 << 1 << 0 << "" << false << 1.0 << 0.0 << "-1" << "ffffffffffffffff";
        QTest::newRow("hex 4096") << 0 << 1 << 0 << "" << false << 1.0 << 0.0 << "4096" << "1000";
        QTest::newRow("binary 5") << 0 << 3 << 0 << "" << false << 1.0 << 0.0 << "5" << "101";
        QTest::newRow("float scaled") << 6 << 0 << 1 << "" << true << 2.0 << 1.0 << "2.25" << "5.5";
        QTest::newRow("truncated scale") << 0 << 0 << 0 << "" << true << 0.5 << 0.0 << "7" << "3";
        QTest::newRow("raw text type 7") << 0 << 7 << 0 << "" << true << 2.0 << 0.0 << "7" << "7";
        QTest::newRow("unsigned 3000000000") << 1 << 0 << 0 << "" << false << 1.0 << 0.0 << "3000000000"
                                             << "3000000000";
        QTest::newRow("unit") << 0 << 0 << 0 << "mm" << false << 1.0 << 0.0 << "12" << "12mm";
        QTest::newRow("two elements") << 0 << 0 << 0 << "" << false << 1.0 << 0.0 << "1,2" << "0";
    }
    void numberDisplay()
    {
        QFETCH(int, type);
        QFETCH(int, display);
        QFETCH(int, decimals);
        QFETCH(QString, unit);
        QFETCH(bool, scale);
        QFETCH(double, gain);
        QFETCH(double, offset);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        NumberDisplay item(nullptr, nullptr);
        QCOMPARE(item.getText().getText(), QString("0"));
        item.setDataType(type);
        item.setDataDisplayType(display);
        item.setDecimalDigits(decimals);
        item.setUnitName(unit);
        item.setScaleEnable(scale);
        item.setGain(gain);
        item.setOffset(offset);
        item.onValueChanged(value);
        QCOMPARE(item.getText().getText(), shown);
        // The same value is fed in again so that the text is rebuilt with masking on. There is one
        // asterisk per shown character, counting sign, decimal point and unit: "12mm" becomes
        // four.
        item.setIsPassword(true);
        item.onValueChanged(value);
        QCOMPARE(item.getText().getText(), QString(shown.size(), QLatin1Char('*')));
    }

    // Range colouring reads the rows of the item's own device, not the current one.
    void rangeOfOwnDevice()
    {
        const QString a = m_projects.path() + "/a.dat";
        const QString b = m_projects.path() + "/b.dat";
        QVERIFY(projectdb::writeEmptySchema(a));
        QVERIFY(projectdb::writeEmptySchema(b));
        // Both databases hold a row with the same ID but different upper bounds, 100 here and 10
        // in the other, so the colouring reveals which device's row was read.
        QVERIFY(projectdb::insert(a, "RangeValue", {{"ID", 1}, {"IsVariableBound", false}, {"LowerBound", "0"},
                                                    {"UperBound", "100"}, {"LowerBoundAddrID", 0}, {"UperBoundAddrID", 0}}));
        QVERIFY(projectdb::insert(b, "RangeValue", {{"ID", 1}, {"IsVariableBound", false}, {"LowerBound", "0"},
                                                    {"UperBound", "10"}, {"LowerBoundAddrID", 0}, {"UperBoundAddrID", 0}}));
        QVERIFY(POManager::instance("range-a", false)->updatePOMap(a));
        QVERIFY(POManager::instance("range-b", false)->updatePOMap(b));
        // An item takes the current key as its device key on construction, so the key must be set
        // before the item is created; changing it afterwards does not move the item.
        POManager::setCurrentKey("range-a");
        NumberDisplay item(nullptr, nullptr);
        POManager::setCurrentKey("range-b"); // the other device is current now
        QCOMPARE(item.deviceKey(), QString("range-a"));
        RangeDisplayVO range;
        range.setIsEnable(true);
        range.setRangeValueID(1);
        range.setOverflowTextClor("255+0+0");
        range.setOverflowBackgroundColor(Color("0+0+255"));
        item.setRangeDisplay(range);
        item.setDecimalDigits(1);
        // Taken before a value arrives, while the background still has no brush. That is the look
        // expected again once a value is back in range.
        item.backupAppearance();
        item.onValueChanged("1000"); // 100.0: within device a's range, over device b's
        QCOMPARE(item.getBackGroundBrush().style(), Qt::NoBrush);
        item.onValueChanged("1005"); // 100.5: over
        QCOMPARE(item.getText().getColor(), QColor(255, 0, 0));
        QCOMPARE(item.getBackGroundBrush().color(), QColor(0, 0, 255));
        // 50 is 5.0 with one decimal, within range, so the overflow background has to disappear
        // again.
        item.onValueChanged("50");
        QCOMPARE(item.getBackGroundBrush().style(), Qt::NoBrush);
        // Reading another device's rows must not leave that device selected.
        QCOMPARE(POManager::currentKey(), QString("range-b"));

        BarGraphic bar(nullptr, nullptr);
        bar.setDeviceKey("range-a");
        QCOMPARE(bar.getDirection(), 1);
        // The current key is static and would otherwise carry over into the tests that follow.
        POManager::setCurrentKey(QString());
    }

    // An integer type shifts the entry by the decimals, so 12.34 is written as 1234. The float
    // type does not shift but formats to the decimals, giving "1.50", and its upper bound of 10 is
    // taken as it stands. Scaling is undone on entry: (30 - 10) / 2 = 10.
    void numberInputEntry_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<bool>("scale");
        QTest::addColumn<double>("entry");
        QTest::addColumn<QString>("written");
        QTest::newRow("shifted") << 0 << 2 << "0" << "10000" << false << 12.34 << "1234";
        QTest::newRow("float") << 6 << 2 << "0" << "10" << false << 1.5 << "1.50";
        QTest::newRow("inverse scale") << 0 << 0 << "0" << "100" << true << 30.0 << "10";
    }
    void numberInputEntry()
    {
        QFETCH(int, type);
        QFETCH(int, decimals);
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(bool, scale);
        QFETCH(double, entry);
        QFETCH(QString, written);
        QObject owner;
        Scene scene;
        auto *input = make<NumberInput>(&scene);
        input->setDecimalDigits(decimals);
        input->setLowerBound(low);
        input->setUpperBound(high);
        input->setScaleEnable(scale);
        // Gain and offset are set for all rows, so the rows with scaling off also prove that they
        // are then ignored.
        input->setGain(2);
        input->setOffset(10);
        MemoryBlockVariable *var = newVariable(type, "0", &owner);
        input->setWriteVar(var);
        scene.setMode(Scene::Working);
        QSignalSpy spy(var, &MemoryBlockVariable::requestSetValue);
        // Counts the step that follows a press which took effect; a completed entry must raise it
        // exactly once.
        QSignalSpy after(input, &AbstractItem::afterPressEffected);
        TestSupport::ModalAnswerer answers;
        answerDouble(answers, entry);
        click(input);
        QVERIFY(answers.wait());
        QCOMPARE(writes(spy), QStringList{written});
        QCOMPARE(after.count(), 1);
    }

    // Bounds are inclusive and checked by the item: an entry outside them
    // shows "输入范围不正确" and writes nothing; no bounds set refuses all.
    void numberInputBounds_data()
    {
        // With two decimals a raw bound of 10000 means 100.00 and a raw bound of 100 means 1.00.
        // Hence 100.00 and 100 are both accepted and write 10000, while 100.01 is too high and 0.5
        // is below the lower bound of 1.00.
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("low"); // empty: never set
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("written"); // empty: refused with the box
        QTest::newRow("no bounds, 0") << 0 << QString() << QString() << "0" << QString();
        QTest::newRow("no bounds, 100") << 0 << QString() << QString() << "100" << QString();
        QTest::newRow("2 decimals, upper bound") << 2 << "0" << "10000" << "100.00" << "10000";
        QTest::newRow("2 decimals, upper bound plain") << 2 << "0" << "10000" << "100" << "10000";
        QTest::newRow("2 decimals, lower bound") << 2 << "0" << "10000" << "0.00" << "0";
        QTest::newRow("2 decimals, above") << 2 << "0" << "10000" << "100.01" << QString();
        QTest::newRow("2 decimals, below") << 2 << "100" << "10000" << "0.5" << QString();
    }
    void numberInputBounds()
    {
        QFETCH(int, decimals);
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QString, entry);
        QFETCH(QString, written);
        QObject owner;
        Scene scene;
        auto *input = make<NumberInput>(&scene);
        input->setDecimalDigits(decimals);
        // The setters are skipped for empty columns, because calling them with an empty text would
        // not be the same as bounds that were never set.
        if (!low.isEmpty())
            input->setLowerBound(low);
        if (!high.isEmpty())
            input->setUpperBound(high);
        MemoryBlockVariable *var = newVariable(0, "0", &owner);
        input->setWriteVar(var);
        scene.setMode(Scene::Working);
        QSignalSpy spy(var, &MemoryBlockVariable::requestSetValue);
        TestSupport::ModalAnswerer answers;
        answers.expect(
            [entry](QWidget *widget) {
                auto *dialog = static_cast<InputDialog *>(widget);
                // The entry is typed as text and not converted from a number, so that "100.00" and
                // "100" stay two separate cases.
                dialog->setTextValue(entry);
                dialog->accept();
            },
            [](QWidget *widget) { return qobject_cast<InputDialog *>(widget) != nullptr; });
        TestSupport::BoxPtr box;
        if (written.isEmpty())
            box = answers.acceptBox();
        click(input);
        QVERIFY(answers.wait());
        if (written.isEmpty()) {
            QCOMPARE(box->text, QStringLiteral("输入范围不正确"));
            QVERIFY(spy.isEmpty());
        } else {
            QCOMPARE(writes(spy), QStringList{written});
        }
    }

    // One input goes through four dialogs in turn with the same spies, so the counts add up: no
    // write after the cancel or the bad text, one after "ff", and still one after the deletion.
    void numberInputRefusals()
    {
        QObject owner;
        Scene scene;
        auto *input = make<NumberInput>(&scene);
        MemoryBlockVariable *var = newVariable(0, "0", &owner);
        input->setWriteVar(var);
        scene.setMode(Scene::Working);
        QSignalSpy spy(var, &MemoryBlockVariable::requestSetValue);
        QSignalSpy after(input, &AbstractItem::afterPressEffected);
        // Cancelled: nothing written, no after-press step, the press still ends.
        {
            TestSupport::ModalAnswerer answers;
            answerDouble(answers, 0, false);
            click(input);
            QVERIFY(answers.wait());
        }
        QVERIFY(spy.isEmpty());
        QCOMPARE(after.count(), 0);
        QVERIFY(!input->isPressDue());
        // Hexadecimal: a text that is not hexadecimal writes nothing.
        input->setDataDisplayType(1);
        // The bounds are given in decimal even though the entry is hexadecimal. The entry "ff" is
        // 15 * 16 + 15 = 255, exactly the upper bound, and it is written as decimal text.
        input->setLowerBound("0");
        input->setUpperBound("255");
        {
            TestSupport::ModalAnswerer answers;
            answerText(answers, "fg");
            click(input);
            QVERIFY(answers.wait());
        }
        QVERIFY(spy.isEmpty());
        {
            TestSupport::ModalAnswerer answers;
            answerText(answers, "ff");
            click(input);
            QVERIFY(answers.wait());
        }
        QCOMPARE(writes(spy), QStringList{"255"});
        // Deleted inside the dialog.
        QPointer<NumberInput> guard(input);
        {
            TestSupport::ModalAnswerer answers;
            // The captured raw pointer is used only for the delete. From then on the item is
            // reached through the guard, and the remaining checks read the variable's spy.
            answers.expect([input](QWidget *widget) {
                delete input;
                static_cast<InputDialog *>(widget)->setTextValue("1");
                static_cast<InputDialog *>(widget)->accept();
            });
            click(input);
            QVERIFY(answers.wait());
        }
        QVERIFY(!guard);
        QCOMPARE(spy.count(), 1);
    }

    // Swapping works on pairs of characters, and an odd last character is paired with a space:
    // "ABD" is AB and D, giving "BA D". The masked row has swapping on but still shows three
    // asterisks, not four, so no padding is added to masked text.
    void asciiDisplay_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("AB swapped") << false << true << "AB" << "BA";
        QTest::newRow("ABD swapped") << false << true << "ABD" << "BA D";
        QTest::newRow("A swapped") << false << true << "A" << " A";
        QTest::newRow("masked, unswapped") << true << true << "abc" << "***";
        QTest::newRow("empty") << false << true << "" << "";
        QTest::newRow("plain") << false << false << "abc" << "abc";
    }
    void asciiDisplay()
    {
        QFETCH(bool, password);
        QFETCH(bool, swap);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        ASCIIDisplay item(nullptr, nullptr);
        item.setIsPassword(password);
        item.setIsLittleEndianDisplay(swap);
        item.onValueChanged(value);
        QCOMPARE(item.getText().getText(), shown);
    }

    // The entry is swapped in pairs before it is written, with the odd character padded in front:
    // "123" becomes "21" and " 3". The variable is both monitored and written, as for a field that
    // shows what it edits.
    void asciiInput()
    {
        QObject owner;
        Scene scene;
        auto *input = make<ASCIIInput>(&scene);
        input->setIsLittleEndianInput(true);
        MemoryBlockVariable *var = newVariable(7, "", &owner, 4);
        input->setWriteVar(var);
        input->setMonitorVar(var);
        scene.setMode(Scene::Working);
        QSignalSpy spy(var, &MemoryBlockVariable::requestSetValue);
        TestSupport::ModalAnswerer answers;
        answerText(answers, "123");
        click(input);
        QVERIFY(answers.wait());
        QCOMPARE(writes(spy), QStringList{"21 3"});
    }

    // The item is 200 by 100. A value of 25 in 0 to 100 fills a quarter of the width, 50, from the
    // left edge or from x = 150. In the bipolar rows the pole 0 lies at y = 50, and 50 units out
    // of a span of 200 make 25 in height, below the pole for -50 and above it for 50. Values over
    // the maximum are clamped to the full bar, and direction 0 fills the whole rectangle.
    void barGraph_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("pole");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QRectF>("bar");
        QTest::newRow("rightward 25") << 0.0 << 100.0 << 0.0 << 4 << "25" << QRectF(0, 0, 50, 100);
        QTest::newRow("leftward 25") << 0.0 << 100.0 << 0.0 << 3 << "25" << QRectF(150, 0, 50, 100);
        QTest::newRow("bipolar -50") << -100.0 << 100.0 << 0.0 << 1 << "-50" << QRectF(0, 50, 200, 25);
        QTest::newRow("bipolar 50") << -100.0 << 100.0 << 0.0 << 1 << "50" << QRectF(0, 25, 200, 25);
        QTest::newRow("above the maximum") << 0.0 << 100.0 << 0.0 << 4 << "500" << QRectF(0, 0, 200, 100);
        QTest::newRow("direction 0") << 0.0 << 100.0 << 0.0 << 0 << "5" << QRectF(0, 0, 200, 100);
    }
    void barGraph()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, pole);
        QFETCH(int, direction);
        QFETCH(QString, value);
        QFETCH(QRectF, bar);
        QObject owner;
        BarGraphic item(nullptr, nullptr);
        item.setKeyPoints({QPointF(0, 0), QPointF(200, 100)});
        item.setMinValue(min);
        item.setMaxValue(max);
        item.setPoleValue(pole);
        item.setDirection(direction);
        // The variable already holds its value when it is attached and is not changed later, so
        // the item has to read it on attachment.
        item.setMonitorVar(newVariable(3, value, &owner));
        QCOMPARE(item.barRect(), bar);
    }

    void barGraphMinAboveMaxOnce()
    {
        Scene scene;
        auto *bar = make<BarGraphic>(&scene);
        bar->setMinValue(10);
        bar->setMaxValue(0);
        // Starts after the setters, so only messages from drawing are counted. The two renders
        // must log a single line between them, otherwise each repaint would flood the log.
        TestSupport::LogCapture log;
        render(&scene, QSize(60, 30));
        render(&scene, QSize(60, 30));
        QCOMPARE(log.lines().filter("The maxvalue is little than minvalue").size(), 1);
    }

    // An invalid function number is refused with a warning and the last valid one stays. The -2
    // and -1 checked here are the values before any setter has run.
    void screenAndFunctionButtons()
    {
        ScreenButton screen(nullptr, nullptr);
        screen.setFunction(1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ScreenButton::setFunction: The function value is invalid"));
        screen.setFunction(5);
        QCOMPARE(screen.function(), 1);
        QCOMPARE(screen.userLevel(), -2);
        screen.setPageIndex(2);
        QCOMPARE(screen.property("pageIndex").toInt(), 2);
        FunctionButton function(nullptr, nullptr);
        QCOMPARE(function.language(), -1);
        function.setUserNames("a+b");
        QCOMPARE(function.userNames(), QString("a+b"));
    }

    void clocks()
    {
        // Replaces the time source shared by the clock items with a fixed moment, so the expected
        // texts do not depend on when the test runs.
        ScreenClock::setSource([] { return QDateTime(QDate(2026, 1, 4), QTime(9, 5, 7)); });
        TimeDisplay time(nullptr, nullptr);
        time.setFormat(3);
        // Drawing is what brings the text up to date, so it has to come before the text is read.
        // Null arguments will do here because only the text is checked.
        time.drawItem(nullptr, nullptr, nullptr);
        QCOMPARE(time.getText().getText(), QString("09-05"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TimeDisplay::setFormat"));
        time.setFormat(4);
        QCOMPARE(time.format(), QString("HH-mm"));
        DateDisplay date(nullptr, nullptr);
        date.setFormat(3);
        // The separator can be chosen by number, as here, or given directly as text, as further
        // down; the text given last is the one found in the format.
        date.setSeparator(2);
        date.drawItem(nullptr, nullptr, nullptr);
        QCOMPARE(date.getText().getText(), QString("01-04-2026"));
        date.setFormat(0);
        date.setSeparator(1);
        date.setSeparator(QStringLiteral("/"));
        QCOMPARE(date.format(), QString("yy/MM/dd"));
        // Moves from Sunday the 4th to Monday the 5th before the week item is created, so that the
        // expected state is 1.
        ScreenClock::setSource([] { return QDateTime(QDate(2026, 1, 5), QTime(9, 5, 7)); });
        WeekDisplay week(nullptr, nullptr);
        QSignalSpy changed(&week, &AbstractItem::stateChanged);
        // Nothing is drawn here: the item must update by itself while the wait runs the event
        // loop. The spy has to exist before the wait, or the change could be missed.
        QVERIFY(changed.wait(3000));
        QCOMPARE(week.state(), 1); // 2026-01-05 is a Monday
        // Clears the replacement source, which is static and would otherwise stay in place after
        // this test.
        ScreenClock::setSource({});
    }
};

// Supplies main() with an application object. The moc file is included below because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
