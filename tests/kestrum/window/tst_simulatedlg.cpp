// The simulator page: compiled project packages unpacked beside the package,
// the simulator started with its arguments, the connection choice.

#include "kestrum.h"
#include "pagetest.h"
#include "simulatedlg.h"

#include "core/programfolder.h"
#include "tests/support/fixture.h"

#include "ui_simulatedlg.h"

#include <QComboBox>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QtEndian>

namespace {

const TestSupport::Fixture fixture("KestrumTest");

struct Entry
{
    QString name;
    QByteArray data;
};

QByteArray package(const QString &project, const QByteArray &projectData, const QString &folder,
                   const QList<Entry> &entries, qint32 count = -1)
{
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_14);
    out << project;
    if (!project.isEmpty())
        out << projectData;
    out << folder << (count < 0 ? qint32(entries.size()) : count);
    for (const Entry &e : entries) {
        out << e.name;
        if (!e.name.isEmpty())
            out << e.data;
    }
    return qCompress(raw);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList recordedArguments(const QString &record)
{
    QStringList args;
    for (const QByteArray &line : readFile(record).split('\n')) {
        if (line.startsWith("arg "))
            args << QString::fromUtf8(line.mid(4));
    }
    return args;
}

} // namespace

class SimulateDlgTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile::copy(STANDIN_PATH, ProgramFolder::filePath("Simulator.exe"));
        qputenv("STANDIN_RECORD_DIR", dir.path().toLocal8Bit());
    }

    void unpack()
    {
        const QString pkg = dir.filePath("proj.vlr");
        writeFile(pkg, package("P", "VLM-DATA", "res/sub",
                               {{"a.png", "A"}, {"", QByteArray()}, {"dir\\inner\\b.bin", "B"}, {"c/d.txt", "D"}}));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = pkg;
        page.prepareSimulationFile();
        QCOMPARE(page.projectPath, dir.filePath("proj.vlm"));
        QCOMPARE(readFile(dir.filePath("proj.vlm")), QByteArray("VLM-DATA"));
        QCOMPARE(readFile(dir.filePath("res/sub/a.png")), QByteArray("A"));
        QCOMPARE(readFile(dir.filePath("res/sub/b.bin")), QByteArray("B"));
        QCOMPARE(readFile(dir.filePath("res/sub/d.txt")), QByteArray("D"));
    }

    void vlmIsNotUnpacked()
    {
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = dir.filePath("x.vlm");
        page.prepareSimulationFile();
        QCOMPARE(page.projectPath, dir.filePath("x.vlm"));
    }

    void entryLimit()
    {
        QList<Entry> entries;
        for (int i = 0; i < 6000; ++i)
            entries.append({QString("f%1").arg(i), "x"});
        const QString pkg = dir.filePath("many");
        writeFile(pkg, package("", QByteArray(), "many_res", entries));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = pkg;
        page.prepareSimulationFile();
        QCOMPARE(page.projectPath, dir.filePath("many.vlm"));
        QCOMPARE(QDir(dir.filePath("many_res")).entryList(QDir::Files).size(), 5000);
        QVERIFY(QFile::exists(dir.filePath("many_res/f4999")));
        QVERIFY(!QFile::exists(dir.filePath("many_res/f5000")));
    }

    // Resources never leave the package's folder.
    void hostilePackages_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("absolute folder") << dir.filePath("abs_out") << "a" << dir.filePath("abs_out/a");
        QTest::newRow("dot-dot folder") << "../up_out" << "a" << QDir(dir.path()).absoluteFilePath("../up_out/a");
        QTest::newRow("back-slash dot-dot") << "x\\..\\..\\bs_out" << "a" << QDir(dir.path()).absoluteFilePath("../bs_out/a");
        QTest::newRow("dot-dot entry") << "ok_res" << "..\\.." << dir.filePath("ok_res/..");
        QTest::newRow("dot entry") << "ok_res" << "." << dir.filePath("ok_res/.");
    }
    void hostilePackages()
    {
        QFETCH(QString, folder);
        QFETCH(QString, entry);
        QFETCH(QString, escaped);
        const QString pkg = dir.filePath("bad.vlr");
        writeFile(pkg, package("P", "V", folder, {{entry, "EVIL"}}));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = pkg;
        page.prepareSimulationFile();
        QVERIFY(!QFileInfo(escaped).isFile());
        QCOMPARE(readFile(dir.filePath("bad.vlm")), QByteArray("V"));
    }

    void refusedPackage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray valid = package("P", QByteArray(5000, 'v'), "res", {{"a.png", "A"}});
        QByteArray understated = valid;
        qToBigEndian(quint32(64), understated.data());
        QByteArray overstated = valid;
        qToBigEndian(qFromBigEndian<quint32>(valid.constData()) + 1, overstated.data());
        QTest::newRow("size claimed past the bound") << (QByteArray("\x40\x00\x00\x00", 4) + QByteArray(100, 'z'));
        QTest::newRow("garbage") << QByteArray("garbage");
        QTest::newRow("size header understated") << understated;
        QTest::newRow("size header overstated") << overstated;
    }

    void refusedPackage()
    {
        QFETCH(QByteArray, bytes);
        const QString pkg = dir.filePath("huge.vlr");
        writeFile(pkg, bytes);
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        QVERIFY(!page.unpackCompiledProject(pkg, dir.filePath("huge.vlm")));
        QVERIFY(!QFile::exists(dir.filePath("huge.vlm")));
    }

    void offlineStart()
    {
        QFile::remove(dir.filePath("Simulator.exe.record"));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        QVERIFY(!page.form()->btnOnline->isEnabled());
        page.projectPath = dir.filePath("x.vlm");
        page.on_btnOffline_clicked();
        QTRY_VERIFY(QFile::exists(dir.filePath("Simulator.exe.record")));
        QCOMPARE(recordedArguments(dir.filePath("Simulator.exe.record")),
                 (QStringList{"\"" + dir.filePath("x.vlm") + "\"", "1"}));
    }

    void onlineStart()
    {
        QFile::remove(dir.filePath("Simulator.exe.record"));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = dir.filePath("x.vlm");
        PageAnswerer answers;
        answers.other = [](QWidget *w) {
            auto *combo = w->findChild<QComboBox *>("comboBox");
            if (!combo)
                return false;
            combo->setCurrentIndex(2);
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return true;
        };
        page.on_btnOnline_clicked();
        QCOMPARE(page.connectionText, QString("COM3"));
        QTRY_VERIFY(QFile::exists(dir.filePath("Simulator.exe.record")));
        QCOMPARE(recordedArguments(dir.filePath("Simulator.exe.record")),
                 (QStringList{"\"" + dir.filePath("x.vlm") + "\"", "2", "COM3"}));
    }

    void onlineCancelled()
    {
        QFile::remove(dir.filePath("Simulator.exe.record"));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = dir.filePath("x.vlm");
        page.connectionText = "COM1";
        PageAnswerer answers;
        answers.other = [](QWidget *w) {
            if (!w->findChild<QComboBox *>("comboBox"))
                return false;
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
            return true;
        };
        page.on_btnOnline_clicked();
        QTest::qWait(200);
        QVERIFY(!QFile::exists(dir.filePath("Simulator.exe.record")));
    }

    void simulatorMissing()
    {
        QSettings().setValue("simulatorProgram", "nothing-here.exe");
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = dir.filePath("x.vlm");
        PageAnswerer answers;
        page.on_btnOffline_clicked();
        QCOMPARE(answers.texts, QStringList{"载入离线模拟文件失败，请重新安装文件！"});
        QSettings().remove("simulatorProgram");
    }
};

QTEST_MAIN(SimulateDlgTest)
#include "tst_simulatedlg.moc"
