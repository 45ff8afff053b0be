/*
 * Builds a small directory tree in a temporary folder and runs resolvePicturePath() over a table
 * of paths against it. initTestCase() makes the tree once, and the later tests just read it, so
 * their order does not matter. resolve() takes one table row at a time and compares the answer
 * with the canonical path of the expected file, or with an empty string where nothing may be
 * found.
 */
#include "project/picturepath.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

static const TestSupport::Fixture fixture;

// The picture path of a project row, resolved inside the device's project
// folder: separators, case, refusals and the kinds of file.
class TestPicturePath : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;  // holds the project folder and a file outside it
    QString m_project;

    // A failing QVERIFY returns from this helper alone; the failure is recorded, but
    // initTestCase() goes on to its next line.
    void write(const QString &relative)
    {
        const QString path = m_project + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_project = m_root.path() + "/project";
        QVERIFY(QDir().mkpath(m_project));
        write("pic/a.png");
        // On a case-sensitive file system this is a second folder beside "pic". The row
        // "pic/sub/mixed.png" then finds an exact "pic" without a "sub" in it, and must still
        // arrive at Pic/Sub/Mixed.PNG.
        write("Pic/Sub/Mixed.PNG");
        write("top.png");
        QVERIFY(QDir().mkpath(m_project + "/folder.png"));
        QFile outside(m_root.path() + "/secret.png");
        QVERIFY(outside.open(QIODevice::WriteOnly));
        QVERIFY(::mkfifo(QFile::encodeName(m_project + "/fifo.png").constData(), 0600) == 0);
        QVERIFY(QFile::link(m_root.path() + "/secret.png", m_project + "/link.png"));
        QVERIFY(QFile::link(m_project + "/top.png", m_project + "/inner.png"));
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // relative to the project folder; empty: nothing
        QTest::addColumn<bool>("warns");
        QTest::newRow("plain") << "pic/a.png" << "pic/a.png" << false;
        QTest::newRow("leading slash") << "/pic/a.png" << "pic/a.png" << false;
        QTest::newRow("backslashes") << "pic\\a.png" << "pic/a.png" << false;
        QTest::newRow("leading backslash") << "\\pic\\a.png" << "pic/a.png" << false;
        QTest::newRow("other case") << "PIC/A.PNG" << "pic/a.png" << false;
        QTest::newRow("case in every part") << "pic/sub/mixed.png" << "Pic/Sub/Mixed.PNG" << false;
        QTest::newRow("dot parts") << "./pic//a.png" << "pic/a.png" << false;
        QTest::newRow("link inside") << "inner.png" << "top.png" << false;
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("missing") << "pic/none.png" << "" << false;
        QTest::newRow("a folder") << "folder.png" << "" << false;
        QTest::newRow("a FIFO") << "fifo.png" << "" << false;
        QTest::newRow("link leaving the folder") << "link.png" << "" << false;
        QTest::newRow("parent part") << "../secret.png" << "" << true;
        // "pic/.." is back at the project folder and the second ".." leaves it. secret.png does
        // exist there, so an empty answer cannot come from a missing file.
        QTest::newRow("parent in the middle") << "pic/../../secret.png" << "" << true;
        QTest::newRow("parent with backslashes") << "pic\\..\\..\\secret.png" << "" << true;
        // Dropping one leading slash, as "/pic/a.png" allows, still leaves an absolute path here.
        QTest::newRow("absolute after the slash") << "//etc/passwd" << "" << true;
        QTest::newRow("drive letter") << "C:\\pic\\a.png" << "" << true;
    }
    void resolve()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(bool, warns);
        // ignoreMessage() also fails the test when the announced warning does not come, so these
        // rows require it.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("resolvePicturePath: .* refused"));
        const QString result = resolvePicturePath(m_project, path);
        if (expected.isEmpty())
            QCOMPARE(result, QString());
        else
            QCOMPARE(result, QFileInfo(m_project + QLatin1Char('/') + expected).canonicalFilePath());
    }

    void noProjectFolder()
    {
        QCOMPARE(resolvePicturePath(QString(), "pic/a.png"), QString());
        QCOMPARE(resolvePicturePath(m_root.path() + "/nowhere", "pic/a.png"), QString());
        QCOMPARE(projectFolderOf("no such device"), QString());
    }
};

QTEST_GUILESS_MAIN(TestPicturePath)
#include "tst_picturepath.moc"
