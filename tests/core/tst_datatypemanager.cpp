/*
 * Checks the rules DataTypeManager applies to type indices 0 to 7: which text and numbers an index
 * accepts, whether it counts as unsigned, which QValidator it gets and which name maps to it. The
 * validity tests are table driven, with a _data() function filling rows that Qt Test feeds one by
 * one to the function of the matching name. The index is the shared key throughout, so the tables,
 * the signed list and the order of the names in byName() have to stay in step.
 */
#include "core/datatypemanager.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QTest>

class TestDataTypeManager : public QObject
{
    Q_OBJECT
private slots:
    void textValidity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("valid");
        QTest::newRow("u16 max") << "65535" << 0 << true;
        QTest::newRow("u16 zero") << "0" << 0 << true;
        QTest::newRow("u16 over") << "65536" << 0 << false;
        QTest::newRow("u16 negative") << "-1" << 0 << false;
        // This is 2^32 - 1, more than a signed 32-bit int can hold, so the range check for index 1
        // cannot go through int.
        QTest::newRow("u32 max") << "4294967295" << 1 << true;
        QTest::newRow("u32 over") << "4294967296" << 1 << false;
        QTest::newRow("i16 min") << "-32768" << 2 << true;
        QTest::newRow("i16 under") << "-32769" << 2 << false;
        QTest::newRow("i16 max") << "32767" << 2 << true;
        QTest::newRow("i32 min") << "-2147483648" << 3 << true;
        QTest::newRow("i32 over") << "2147483648" << 3 << false;
        // BCD limits count decimal digits, not bits: 16 bits hold four 4-bit digits, so 9999 is
        // the top and 10000 needs a fifth digit.
        QTest::newRow("bcd16 max") << "9999" << 4 << true;
        QTest::newRow("bcd16 over") << "10000" << 4 << false;
        QTest::newRow("bcd32 max") << "99999999" << 5 << true;
        QTest::newRow("bcd32 over") << "100000000" << 5 << false;
        QTest::newRow("bool 1") << "1" << 7 << true;
        QTest::newRow("bool 0") << "0" << 7 << true;
        QTest::newRow("bool 2") << "2" << 7 << false;
        QTest::newRow("float fraction") << "3.14" << 6 << true;
        QTest::newRow("float exponent") << "1e3" << 6 << true;
        // 1e300 is far beyond a 32-bit float (about 3.4e38) yet accepted: index 6 asks for a
        // number, not for one that fits single precision.
        QTest::newRow("float huge") << "1e300" << 6 << true;
        QTest::newRow("i32 fraction") << "3.14" << 3 << false;
        // The value would be a whole 1000, but integer types refuse exponent notation that index 6
        // accepts.
        QTest::newRow("i32 exponent") << "1e3" << 3 << false;
        QTest::newRow("u16 fraction") << "1.5" << 0 << false;
        QTest::newRow("empty") << "" << 0 << false;
        for (int type = 0; type < 8; ++type)
            QTest::newRow(qPrintable(QStringLiteral("abc %1").arg(type))) << "abc" << type << false;
        // An index that names no type rejects even text that would suit a real one.
        QTest::newRow("index 8") << "1" << 8 << false;
        QTest::newRow("index -1") << "1" << -1 << false;
        QTest::newRow("index -1 float text") << "1.5" << -1 << false;
    }
    void textValidity()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(bool, valid);
        QCOMPARE(DataTypeManager::isValidValue(text, type), valid);
    }

    void numberValidity_data()
    {
        // The double column makes the test pick the numeric overload. Index 0 takes 65535.0
        // because it has no fraction, and refuses 1.5.
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("valid");
        QTest::newRow("65535.0") << 65535.0 << 0 << true;
        QTest::newRow("1.5") << 1.5 << 0 << false;
        QTest::newRow("u32 max") << 4294967295.0 << 1 << true;
        QTest::newRow("float") << 0.1 << 6 << true;
        QTest::newRow("negative u16") << -1.0 << 0 << false;
    }
    void numberValidity()
    {
        QFETCH(double, value);
        QFETCH(int, type);
        QFETCH(bool, valid);
        QCOMPARE(DataTypeManager::isValidValue(value, type), valid);
    }

    void unsignedTypes()
    {
        // Anything not listed here counts as unsigned, including the indices -2, -1, 8 and 9,
        // which name no type.
        const QList<int> signedTypes{2, 3, 6};
        for (int type = -2; type < 10; ++type)
            QCOMPARE(DataTypeManager::isUnsigned(type), !signedTypes.contains(type));
    }

    void validators()
    {
        // Parent of the validators created below; it deletes them on return, also when a failed
        // check leaves the function early.
        QObject owner;
        for (int type = 0; type < 8; ++type) {
            QValidator *validator = DataTypeManager::createValidator(type, &owner);
            QVERIFY(validator);
            QCOMPARE(validator->parent(), &owner);
        }
        QVERIFY(!DataTypeManager::createValidator(8, &owner));
        QVERIFY(!DataTypeManager::createValidator(-1, &owner));

        auto *u16 = qobject_cast<QIntValidator *>(DataTypeManager::createValidator(0, &owner));
        QVERIFY(u16);
        QCOMPARE(u16->bottom(), 0);
        QCOMPARE(u16->top(), 65535);
        // QIntValidator bounds are int, whose maximum is 2147483647, so this range needs a double
        // validator; zero decimals keep it to whole numbers.
        auto *u32 = qobject_cast<QDoubleValidator *>(DataTypeManager::createValidator(1, &owner));
        QVERIFY(u32);
        QCOMPARE(u32->top(), 4294967295.0);
        QCOMPARE(u32->decimals(), 0);
        auto *i32 = qobject_cast<QIntValidator *>(DataTypeManager::createValidator(3, &owner));
        QVERIFY(i32);
        // A default QIntValidator spans the full int range, which is what index 3 must allow.
        QCOMPARE(i32->bottom(), QIntValidator().bottom());
        QCOMPARE(i32->top(), QIntValidator().top());
        QVERIFY(qobject_cast<QDoubleValidator *>(DataTypeManager::createValidator(6, &owner)));
        auto *boolean = qobject_cast<QIntValidator *>(DataTypeManager::createValidator(7, &owner));
        QVERIFY(boolean);
        QCOMPARE(boolean->top(), 1);
    }

    void byName()
    {
        const DataTypeManager manager;
        // The position in this list is the expected index, so names.at(6) must map to 6.
        const QStringList names{QString::fromUtf8("16位正整数"), QString::fromUtf8("32位正整数"),
                                QString::fromUtf8("16位整数"), QString::fromUtf8("32位整数"),
                                QString::fromUtf8("16位BCD正整数"), QString::fromUtf8("32位BCD正整数"),
                                QString::fromUtf8("32位浮点数"), QString::fromUtf8("布尔值")};
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(manager.typeIndex(names.at(i)), i);

        QVERIFY(manager.isValidValue(QStringLiteral("65535"), names.at(0)));
        QVERIFY(!manager.isValidValue(QStringLiteral("65536"), names.at(0)));
        QVERIFY(manager.isValidValue(2.5, names.at(6)));
        QVERIFY(!manager.isUnsigned(names.at(2)));

        // An unknown name becomes -1 and then follows the rules for a bad index: unsigned, no
        // valid value, no validator.
        const QString unknown = QStringLiteral("Int64");
        QCOMPARE(manager.typeIndex(unknown), -1);
        QVERIFY(manager.isUnsigned(unknown));
        QVERIFY(!manager.isValidValue(QStringLiteral("1"), unknown));
        QObject owner;
        QVERIFY(!manager.createValidator(unknown, &owner));
        QVERIFY(manager.createValidator(names.at(7), &owner));
    }
};

QTEST_GUILESS_MAIN(TestDataTypeManager)
#include "tst_datatypemanager.moc"
