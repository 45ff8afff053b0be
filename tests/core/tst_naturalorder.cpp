#include "core/naturalorder.h"

#include <QTest>

#include <algorithm>

class TestNaturalOrder : public QObject
{
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("line 10") << "Line 10" << 10 << "Line ";
        QTest::newRow("no number") << "Pump" << 0 << "Pump";
        QTest::newRow("only digits") << "123" << 123 << "";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("leading zeros") << "Line 007" << 7 << "Line ";
        // Only digits at the very end count, so the whole text stays as prefix.
        QTest::newRow("inner number") << "a10b" << 0 << "a10b";
        QTest::newRow("max int") << "x2147483647" << 2147483647 << "x";
        // One more than the largest int: the number falls to 0, yet the digits are still cut from
        // the prefix. That is why compare() expects such a text to equal "x0" and "x".
        QTest::newRow("overflow") << "x2147483648" << 0 << "x";
        QTest::newRow("long overflow") << "x99999999999" << 0 << "x";
        // Leading zeros do not count as overflow, however many there are.
        QTest::newRow("many zeros") << "x00000000000000000012" << 12 << "x";
        // Only the digits 0 to 9 are cut off; other Unicode digits stay in the prefix.
        QTest::newRow("full-width digit") << QString::fromUtf8("x１") << 0 << QString::fromUtf8("x１");
        QTest::newRow("arabic-indic digit") << QString::fromUtf8("n٣") << 0 << QString::fromUtf8("n٣");
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, prefix);
        // A preset value shows that the prefix is written even when it is empty.
        QString got = QStringLiteral("unset");
        QCOMPARE(splitTrailingNumber(text, &got), number);
        QCOMPARE(got, prefix);
        QCOMPARE(splitTrailingNumber(text), number);
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("2 before 10") << "Line 2" << "Line 10" << 2;
        QTest::newRow("10 after 9") << "Line 10" << "Line 9" << 0;
        QTest::newRow("02 same as 2") << "Line 02" << "Line 2" << 1;
        QTest::newRow("no number is 0") << "Pump" << "Pump0" << 1;
        QTest::newRow("Pump before Pump1") << "Pump" << "Pump1" << 2;
        // Without a trailing number both are plain text, and '1' sorts before '9'.
        QTest::newRow("inner number is text") << "a10b" << "a9b" << 2;
        // Prefixes compare by character code, so capitals come before small letters.
        QTest::newRow("case in prefix") << "Zone1" << "area1" << 2;
        QTest::newRow("B before a") << "B" << "a" << 2;
        QTest::newRow("Line before Line A") << "Line" << "Line A" << 2;
        QTest::newRow("overflow as x0") << "x99999999999" << "x0" << 1;
        QTest::newRow("overflow as x") << "x99999999999" << "x" << 1;
        QTest::newRow("empty texts") << "" << "" << 1;
        QTest::newRow("empty before text") << "" << "a" << 2;
        QTest::newRow("prefix decides first") << "a9" << "b1" << 2;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(naturalCompare(a, b), result);
        QCOMPARE(naturalLessThan(a, b), result == 2);
        // The reverse order mirrors it.
        QCOMPARE(naturalCompare(b, a), 2 - result);
    }

    void compareFirst_data()
    {
        QTest::addColumn<QStringList>("a");
        QTest::addColumn<QStringList>("b");
        QTest::addColumn<int>("result");
        // An empty first list gives 1 even against a filled one, while the swapped call gives 2,
        // so this result is not mirrored as in compare().
        QTest::newRow("empty vs list") << QStringList() << QStringList{"x"} << 1;
        QTest::newRow("empty vs empty") << QStringList() << QStringList() << 1;
        QTest::newRow("list vs empty") << QStringList{"x"} << QStringList() << 2;
        QTest::newRow("first decides") << QStringList{"G2", "z"} << QStringList{"G10", "a"} << 2;
        QTest::newRow("rest ignored") << QStringList{"G2", "z"} << QStringList{"G2", "a"} << 1;
    }
    void compareFirst()
    {
        QFETCH(QStringList, a);
        QFETCH(QStringList, b);
        QFETCH(int, result);
        QCOMPARE(naturalCompareFirst(a, b), result);
        QCOMPARE(naturalLessThanFirst(a, b), result == 2);
    }

    void sorting()
    {
        QStringList names{"Line 10", "Line 2", "Line 1", "Pump", "Line 9", "Line A", "Line 02"};
        std::stable_sort(names.begin(), names.end(), naturalLessThan);
        QCOMPARE(names, (QStringList{"Line 1", "Line 2", "Line 02", "Line 9", "Line 10", "Line A", "Pump"}));

        QList<QStringList> rows{{}, {"b3"}, {"b20"}, {}, {"a1"}};
        std::stable_sort(rows.begin(), rows.end(), naturalLessThanFirst);
        // Lists without entries end up last.
        QCOMPARE(rows, (QList<QStringList>{{"a1"}, {"b3"}, {"b20"}, {}, {}}));
    }
};

QTEST_GUILESS_MAIN(TestNaturalOrder)
#include "tst_naturalorder.moc"
