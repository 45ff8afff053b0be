/*
 * Checks how FileType turns a kind from 0 to 7 into a type name, a display name, a file filter and
 * a default file name, and what it does with other numbers. A new object given a bad kind has four
 * empty texts, while an existing one keeps its values.
 */
#include "core/filetype.h"

#include <QTest>

class TestFileType : public QObject
{
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void invalidKind_data();
    void invalidKind();
    void invalidKindKeepsMembers();
};

void TestFileType::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("defaultFileName");
    // The default file name is the type name plus the first extension of the filter: "*.zip *.csv"
    // for Log gives Log.zip. Kind 7 has no extension to add.
    QTest::newRow("0") << 0 << "Configuration" << "HMI组态" << "HMI组态(*.qxr *.vlr *.qxz *.bin)" << "Configuration.qxr";
    QTest::newRow("1") << 1 << "RemoteConfiguration" << "云组态" << "云组态(*.qxz)" << "RemoteConfiguration.qxz";
    QTest::newRow("2") << 2 << "PLC" << "PLC程序" << "PLC程序(*.zip)" << "PLC.zip";
    QTest::newRow("3") << 3 << "Recipe" << "配方" << "配方(*.csv *.bin)" << "Recipe.csv";
    QTest::newRow("4") << 4 << "Alarm" << "报警" << "报警(*.csv)" << "Alarm.csv";
    QTest::newRow("5") << 5 << "History" << "历史数据" << "历史数据(*.csv)" << "History.csv";
    QTest::newRow("6") << 6 << "Log" << "日志" << "日志(*.zip *.csv)" << "Log.zip";
    QTest::newRow("7") << 7 << "Undefined" << "未定义" << "未定义(*)" << "Undefined";
}

void TestFileType::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QString, displayName);
    QFETCH(QString, filter);
    QFETCH(QString, defaultFileName);
    const FileType type(kind);
    QCOMPARE(type.typeName(), typeName);
    QCOMPARE(type.displayName(), displayName);
    QCOMPARE(type.filter(), filter);
    QCOMPARE(type.defaultFileName(), defaultFileName);
}

void TestFileType::invalidKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("8") << 8;
    QTest::newRow("-1") << -1;
}

void TestFileType::invalidKind()
{
    QFETCH(int, kind);
    // Has to precede the constructor that prints the warning; Qt Test fails the test if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("FileType::setType: The type is invalid %1").arg(kind)));
    const FileType type(kind);
    QVERIFY(type.typeName().isEmpty());
    QVERIFY(type.displayName().isEmpty());
    QVERIFY(type.filter().isEmpty());
    QVERIFY(type.defaultFileName().isEmpty());
}

void TestFileType::invalidKindKeepsMembers()
{
    FileType type(3);
    // A filter unlike the one kind 3 brings, so the last check can tell "left alone" from "reset
    // to the Recipe values".
    type.setFilter(QStringLiteral("custom(*.x)"));
    QTest::ignoreMessage(QtWarningMsg, "FileType::setType: The type is invalid 9");
    type.setType(9);
    QCOMPARE(type.typeName(), QStringLiteral("Recipe"));
    QCOMPARE(type.filter(), QStringLiteral("custom(*.x)"));
}

QTEST_GUILESS_MAIN(TestFileType)
#include "tst_filetype.moc"
