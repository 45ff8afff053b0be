/*
 * Examines the built libraries both as files and as loaded code: what lies in the drivers' folder,
 * which symbols are exported, how they are linked, and whether several can live in one process.
 * The export and linkage tests share one table of rows and read the output of nm and readelf
 * through run(). Exports are compared as whole sets, so adding or renaming one means changing the
 * table too. The last two tests load several drivers together and use their answers to detect
 * state or functions crossing from one library to another.
 */
#include "plcdriver.h"
#include "tests/support/requiredtools.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

using namespace plcdrv;

namespace {

// The same five names that Driver::load() resolves; it fails if one of them is absent.
QStringList commonExports()
{
    return {QStringLiteral("SetPlcType"), QStringLiteral("GetPlcTestRequre"), QStringLiteral("RecvDataDownload"),
            QStringLiteral("ComBaudCheck"), QStringLiteral("RecvDataCheck")};
}

QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// A program that does not start, runs longer than 30 seconds or exits with an error gives an empty
// string. Callers therefore have to treat empty output as a failure, not as an empty listing.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace

class TestDriverExports : public QObject
{
    Q_OBJECT

private slots:
    void filesWhereTheLoaderLooks();
    void onlyTheInterfaceIsExported_data();
    void onlyTheInterfaceIsExported();
    void linkedSymbolicWithQtCoreOnly_data();
    void linkedSymbolicWithQtCoreOnly();
    void driversKeepSeparateState();
    void globallyLoadedSisterDoesNotInterpose();
};

void TestDriverExports::filesWhereTheLoaderLooks()
{
    const QDir dir(QStringLiteral(PLCDRV_DIR));
    QStringList files = dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    // driverNames() follows another order, so the list is sorted before the comparison. Equality
    // also rejects an additional .so file in the folder.
    QStringList expected = driverNames();
    for (QString &n : expected)
        n += QStringLiteral(".so");
    expected.sort();
    QCOMPARE(files, expected);
    // The check library lies in bin/, beside the drivers' folder.
    QCOMPARE(QFileInfo(vetchelPath()).absolutePath(), QFileInfo(QStringLiteral(PLCDRV_DIR)).absolutePath());
}

void TestDriverExports::onlyTheInterfaceIsExported_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("exports");
    for (const QString &name : driverNames()) {
        QStringList e = commonExports();
        if (name == QLatin1String("plcdrv_s7200"))
            e << QStringLiteral("TestCmdCheck") << QStringLiteral("remote_download_of_plc_hmi_for_judgment")
              << QStringLiteral("remote_download_of_plc_pc_for_judgment");
        QTest::newRow(qPrintable(name)) << driverPath(name) << e;
    }
    // The names are compared letter by letter, GetPLlcTestRequre included. The constructor and
    // destructor are written in demangled form because nm runs with -C.
    QStringList v{QStringLiteral("SetPlcType"), QStringLiteral("ComBaudCheck"), QStringLiteral("RecvDataCheck"),
                  QStringLiteral("RecvDataDownload"), QStringLiteral("GetPLlcTestRequre"), QStringLiteral("DataCom"),
                  QStringLiteral("ComCommunication"), QStringLiteral("RegistCallBackFuncIntf"),
                  QStringLiteral("FlashLocalRegister"), QStringLiteral("SetComInfo"),
                  QStringLiteral("ReCreatReadVarList"), QStringLiteral("AddListReadVar"),
                  QStringLiteral("AddListWriteVar"), QStringLiteral("AddListOnceReadVar"),
                  QStringLiteral("PLCAddressChangeIntef"), QStringLiteral("GetRegisterData"),
                  QStringLiteral("SetRegisterData"), QStringLiteral("QueryFinishFlag"),
                  QStringLiteral("Modbus_RTU_Slave::Modbus_RTU_Slave()"),
                  QStringLiteral("Modbus_RTU_Slave::~Modbus_RTU_Slave()")};
    QTest::newRow("Vetchel") << vetchelPath() << v;
}

void TestDriverExports::onlyTheInterfaceIsExported()
{
    QFETCH(QString, file);
    QFETCH(QStringList, exports);
    const QString nm = tool("nm");
    if (nm.isEmpty())
        OSTREL_MISSING_TOOL("nm (binutils) is not installed");
    // -D reads the dynamic symbol table, which is what a loader sees, and --defined-only leaves
    // out the symbols imported from Qt and the C library.
    const QString out = run(nm, {QStringLiteral("-D"), QStringLiteral("-C"), QStringLiteral("--defined-only"), file});
    QVERIFY(!out.isEmpty());
    // A set, because a constructor can have several symbols that demangle to the same text.
    QSet<QString> found;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line reads "0000000000001139 T SetPlcType": the first blank is at 16, the type letter
        // and another blank follow, and the name starts at 19.
        const int type = line.indexOf(QLatin1Char(' '), 0);
        found.insert(line.mid(type + 3).trimmed());
    }
    const QSet<QString> wanted(exports.begin(), exports.end());
    QCOMPARE(found, wanted);
    // The exports are plain C names, resolvable by name.
    QLibrary lib(file);
    QVERIFY2(lib.load(), qPrintable(lib.errorString()));
    for (const QString &e : exports) {
        // Names with :: are mangled in the library, so looking up the demangled text would fail.
        if (!e.contains(QLatin1String("::")))
            QVERIFY2(lib.resolve(e.toLatin1().constData()), qPrintable(e));
    }
}

void TestDriverExports::linkedSymbolicWithQtCoreOnly_data()
{
    onlyTheInterfaceIsExported_data();
}

void TestDriverExports::linkedSymbolicWithQtCoreOnly()
{
    QFETCH(QString, file);
    const QString readelf = tool("readelf");
    if (readelf.isEmpty())
        OSTREL_MISSING_TOOL("readelf (binutils) is not installed");
    const QString out = run(readelf, {QStringLiteral("-d"), file});
    // With -Bsymbolic a library binds calls to its own exported functions to itself. The drivers
    // export the same names, so without it a library loaded globally earlier could take over such
    // calls.
    QVERIFY2(out.contains(QLatin1String("SYMBOLIC")), "linked without -Bsymbolic");
    // Of Qt, only QtCore.
    QVERIFY(out.contains(QLatin1String("libQt5Core")));
    for (const char *other : {"libQt5Gui", "libQt5Network", "libQt5Widgets", "libQt5Sql"})
        QVERIFY2(!out.contains(QLatin1String(other)), other);
}

void TestDriverExports::driversKeepSeparateState()
{
    Driver xc(QStringLiteral("plcdrv_xc"));
    Driver xd(QStringLiteral("plcdrv_xd"));
    Driver trx(QStringLiteral("VelTrx"));
    QVERIFY(xc.load() && xd.load() && trx.load());
    // All three types are set before the first read. If the libraries shared state, the last text,
    // 0_station1, would also govern plcdrv_xc, and its pass-through answer would be missing.
    xc.setType("1_station1");
    xd.setType("0_station1");
    trx.setType("0_station1");
    // The same read of register 4400 gives a reply with value 0002 for the tool here, while
    // plcdrv_xd in download mode returns only the three lead bytes.
    QCOMPARE(xc.recv(hx("01034400000190FA")), QList<QByteArray>{hx("00010001030200023985")});
    QCOMPARE(xd.recv(hx("01034400000190FA")), QList<QByteArray>{hx("000001")});
    QVERIFY(trx.recv(hx("F0F1F20800011B84")).isEmpty());
}

void TestDriverExports::globallyLoadedSisterDoesNotInterpose()
{
    // The S7-200 driver's ComBaudCheck rewrites its argument; made global first,
    // it must not take the place of the others' own checks.
    void *s7 = dlopen(QFile::encodeName(driverPath(QStringLiteral("plcdrv_s7200"))).constData(), RTLD_NOW | RTLD_GLOBAL);
    QVERIFY(s7);
    for (const QString &name : {QStringLiteral("VelTrx"), QStringLiteral("plcdrv_xc"), QStringLiteral("plcdrv_h3u")}) {
        Driver d(name);
        QVERIFY(d.load());
        d.setType("1_station1");
        const QByteArray answer = name == QLatin1String("VelTrx") ? withCrc(hx("F0F1F20A006001"))
            : name == QLatin1String("plcdrv_xc") ? hx("0103020007F986") : hx("06");
        QCOMPARE(d.passTest(answer), 0);
    }
}

QTEST_APPLESS_MAIN(TestDriverExports)
#include "tst_driverexports.moc"
