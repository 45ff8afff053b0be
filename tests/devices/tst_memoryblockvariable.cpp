/*
 * Checks a variable that holds its value as a list of texts: how writes replace the list and which
 * signals follow, how the list converts to one text or number, which name and size each type code
 * has, and how a timed lock refuses writes. The write rows run through one body that records both
 * overloads of valueChanged in a single list, so their relative order is tested too. Each test
 * builds its own variable, and no state passes from one to the next.
 */
#include "devices/memoryblockvariable.h"

#include <QSignalSpy>
#include <QTest>

class TestMemoryBlockVariable : public QObject
{
    Q_OBJECT

    static MemoryBlockVariable *make(const QStringList &values, int type = 3)
    {
        // The caller owns the result. The values are set before a test can connect to the
        // variable, so this first write never appears among the recorded signals.
        auto *v = new MemoryBlockVariable(0, type, values.size());
        v->setValues(values);
        return v;
    }

private slots:
    // before, call, argument → after, emitted text signal, emitted list signal
    void writes_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("argument");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("order");
        // An unchanged value emits nothing, but writes() still expects true: the result says that
        // the write was accepted, not that something changed.
        QTest::newRow("same single value") << QStringList{"5"} << "setValue" << QStringList{"5"} << QStringList{"5"}
                                           << QStringList{};
        // setValue() replaces the whole list, so two elements become one, and it emits the text
        // signal only.
        QTest::newRow("value over two") << QStringList{"1", "2"} << "setValue" << QStringList{"5"}
                                        << QStringList{"5"} << QStringList{"text:5"};
        // setValues() emits the list signal first. The text signal follows when the new list has
        // exactly one element, as the empty list in the next row shows by leaving it out.
        QTest::newRow("one value list") << QStringList{"6"} << "setValues" << QStringList{"7"} << QStringList{"7"}
                                        << QStringList{"list:7", "text:7"};
        QTest::newRow("empty list") << QStringList{"1", "2"} << "setValues" << QStringList{} << QStringList{}
                                    << QStringList{"list:"};
        QTest::newRow("same list") << QStringList{"1", "2"} << "setValues" << QStringList{"1", "2"}
                                   << QStringList{"1", "2"} << QStringList{};
        // A text that is not a number counts as 0, so 0 + 1.5 gives 1.5.
        QTest::newRow("add to word") << QStringList{"abc"} << "addValue" << QStringList{"1.5"} << QStringList{"1.5"}
                                     << QStringList{"text:1.5"};
        QTest::newRow("add to number") << QStringList{"2"} << "addValue" << QStringList{"1.5"}
                                       << QStringList{"3.5"} << QStringList{"text:3.5"};
        // The sum 2000001.5 is written with six significant digits, which makes it 2e+06. The
        // added amount is lost in the stored text.
        QTest::newRow("add gives exponent") << QStringList{"2000000"} << "addValue" << QStringList{"1.5"}
                                            << QStringList{"2e+06"} << QStringList{"text:2e+06"};
    }
    void writes()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, call);
        QFETCH(QStringList, argument);
        QFETCH(QStringList, after);
        QFETCH(QStringList, order);
        QScopedPointer<MemoryBlockVariable> v(make(before));
        QStringList seen;
        connect(v.data(), qOverload<const QString &>(&MemoryBlockVariable::valueChanged), this,
                [&](const QString &s) { seen << "text:" + s; });
        connect(v.data(), qOverload<const QStringList &>(&MemoryBlockVariable::valueChanged), this,
                [&](const QStringList &l) { seen << "list:" + l.join(','); });
        if (call == "setValue")
            QVERIFY(v->setValue(argument.first()));
        else if (call == "setValues")
            QVERIFY(v->setValues(argument));
        else
            v->addValue(argument.first().toDouble());
        QCOMPARE(v->values(), after);
        QCOMPARE(seen, order);
    }

    void conversions()
    {
        QScopedPointer<MemoryBlockVariable> v(make({"1", "", "3"}));
        QCOMPARE(v->toString(), QString("1,,3"));
        bool ok = true;
        // Must stand before the call that logs. The test also fails if the announced warning does
        // not come.
        QTest::ignoreMessage(QtWarningMsg, "MemoryBlockVariable::toDouble: failed to convert \"1,,3\"");
        QCOMPARE(v->toDouble(&ok), 0.0);
        QVERIFY(!ok);
        // Two valid numbers still give 0, because the conversion works on the joined text "1,2"
        // and not on the first element.
        v->setValues({"1", "2"});
        QCOMPARE(v->toDouble(), 0.0);
        v->setValues({"2.5"});
        QCOMPARE(v->toDouble(), 2.5);
        v->setValues({});
        QCOMPARE(v->toString(), QString());
    }

    void types_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::newRow("-1") << -1 << QString::fromUtf8("无效类型") << 0;
        QTest::newRow("0") << 0 << QString::fromUtf8("16位正整数") << 2;
        QTest::newRow("5") << 5 << QString::fromUtf8("32位BCD码") << 4;
        QTest::newRow("6") << 6 << QString::fromUtf8("浮点数") << 4;
        QTest::newRow("7") << 7 << QString::fromUtf8("字符") << 1;
        QTest::newRow("8") << 8 << QString::fromUtf8("布尔值") << 1;
        QTest::newRow("9") << 9 << QString::fromUtf8("字符") << 1;
        // Codes outside the known range have size 0, so the byte size of three elements is 0 as
        // well. Code -1 also has size 0 but a name of its own.
        QTest::newRow("10") << 10 << QString::fromUtf8("未知类型") << 0;
        QTest::newRow("-2") << -2 << QString::fromUtf8("未知类型") << 0;
    }
    void types()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(int, size);
        MemoryBlockVariable v(0, code, 3);
        QCOMPARE(v.typeName(), name);
        QCOMPARE(MemoryBlockVariable::elementSize(code), size);
        QCOMPARE(v.byteSize(), 3 * size);
    }

    // While locked, both setters return false, keep the old value and emit nothing.
    void lockRefusesWritesUntilTimerEnds()
    {
        QScopedPointer<MemoryBlockVariable> v(make({"1"}));
        QSignalSpy spy(v.data(), qOverload<const QString &>(&MemoryBlockVariable::valueChanged));
        v->lockVar(50);
        QVERIFY(v->isLocked());
        QVERIFY(!v->setValue("2"));
        QVERIFY(!v->setValues({"3"}));
        QCOMPARE(v->values(), QStringList{"1"});
        QCOMPARE(spy.count(), 0);
        // The lock ends through a timer, so the event loop has to run, which this wait takes care
        // of. The refused "2" was not stored, so writing it again counts as a change and emits
        // once.
        QTRY_VERIFY(!v->isLocked());
        QVERIFY(v->setValue("2"));
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMemoryBlockVariable)
#include "tst_memoryblockvariable.moc"
