/*
 * Runs QFileOperator against real files and checks its return value, the state left on disk and
 * the text of errorString(). Before each test function and each data row, init() makes a fresh
 * temporary folder and cleanup() deletes it, so no test sees the files of another. Paths are built
 * with p() below that folder, content is written and read back through two small helpers, and a
 * refused call is checked against a message prefix followed by the path. Expected warnings have to
 * be announced with QTest::ignoreMessage before the call that prints them, because an announced
 * message that never arrives fails the test.
 */
#include "core/qfileoperator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// QVERIFY2 returns from this helper only, not from the test that called it. A failed open is
// recorded as a failure, but the calling test runs on with the file missing.
void writeFile(const QString &path, const QByteArray &data)
{
    // Opening a file for writing does not create its folders, so they are made first; that lets
    // tests name deep paths such as t/s/d/c.txt directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The local QFile closes in its destructor, so the data is flushed before the test goes on to
    // use the path.
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one, which would read as an empty
    // QByteArray. No test writes this text as content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// These texts are compared exactly, line breaks included, and the path follows directly after
// them. A changed wording or line break in the operator must be repeated here.
const QString kNotExist = QString::fromUtf8("文件不存在！\n");
const QString kDirBusy = QString::fromUtf8("文件夹被其他程序占用，无法删除！\n");
const QString kNoFileToRemove = QString::fromUtf8("文件不存在，无法删除！\n");
const QString kNoSource = QString::fromUtf8("源文件不存在，无法复制！\n源文件");
const QString kCopyFailed = QString::fromUtf8("文件复制失败！\n源文件");
const QString kTarget = QString::fromUtf8("目标文件");
const QString kIntoItself = QString::fromUtf8("不能把文件夹复制到它自己的子文件夹中！\n源文件");

} // namespace

class TestQFileOperator : public QObject
{
    Q_OBJECT

    QTemporaryDir *tmp = nullptr;
    // Canonical path of the temporary folder. Tests that resolve links compare the result with
    // p(), which only matches when root itself holds no link.
    QString root;

    QString p(const QString &rel) const { return root + QLatin1Char('/') + rel; }

    // src/ with a.txt, sub/b.txt, sub/deep/c.txt and a hidden .h.txt
    void makeTree(const QString &base)
    {
        // Each file holds a different letter, so a mix-up between levels shows in the content and
        // not just in the names.
        writeFile(base + QStringLiteral("/a.txt"), "A");
        writeFile(base + QStringLiteral("/sub/b.txt"), "B");
        writeFile(base + QStringLiteral("/sub/deep/c.txt"), "C");
        writeFile(base + QStringLiteral("/.h.txt"), "H");
    }

private slots:
    void init()
    {
        tmp = new QTemporaryDir;
        QVERIFY(tmp->isValid());
        // The system's temporary folder may itself be reached through a link, so the path is
        // resolved once here.
        root = QDir(tmp->path()).canonicalPath();
    }
    void cleanup()
    {
        // Deleting the QTemporaryDir also removes the folder with its content. The pointer is
        // cleared so that it does not dangle until the next init().
        delete tmp;
        tmp = nullptr;
    }

    void checkDir()
    {
        QFileOperator op;
        QCOMPARE(op.errorString(), QString());
        // With false the folder is only looked up; with true a missing one is created, parents
        // included, as x/y shows below.
        QVERIFY(op.checkDir(root, false));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::checkDir:")));
        QVERIFY(!op.checkDir(p("x/y"), false));
        QCOMPARE(op.errorString(), kNotExist + p("x/y"));
        QVERIFY(op.checkDir(p("x/y"), true));
        QVERIFY(QFileInfo(p("x/y")).isDir());
        // A success leaves the last failure.
        QCOMPARE(op.errorString(), kNotExist + p("x/y"));
    }

    // The dot counts in the last path section only: "a.d/logs" is a folder name although its
    // parent has a dot. A leading dot is enough, so ".hidden" is a file name. Nothing is looked up
    // on disk, as none of these paths is created.
    void staticHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isFile");
        QTest::newRow("archive.tar.gz") << "archive.tar.gz" << true;
        QTest::newRow(".hidden") << ".hidden" << true;
        QTest::newRow("logs") << "logs" << false;
        QTest::newRow("dotted folder, plain name") << "a.d/logs" << false;
        QTest::newRow("path to file") << "a/b.txt" << true;
    }
    void staticHelpers()
    {
        QFETCH(QString, path);
        QFETCH(bool, isFile);
        QCOMPARE(QFileOperator::isFileName(path), isFile);
        // The two helpers have to be exact opposites for every row.
        QCOMPARE(QFileOperator::isDirName(path), !isFile);
    }

    void existsAndDirExists()
    {
        // A folder passes fileExists() too, so the function tests for any entry and not for a
        // regular file.
        QVERIFY(QFileOperator::fileExists(root));
        QVERIFY(!QFileOperator::fileExists(p("none")));
        // The lookup without creation comes first; after the next call n/m exists and the false
        // result could no longer be seen.
        QVERIFY(!QFileOperator::dirExists(p("n/m"), false));
        QVERIFY(QFileOperator::dirExists(p("n/m"), true));
        QVERIFY(QFileInfo(p("n/m")).isDir());
        writeFile(p("f.txt"), "x");
        QVERIFY(QFileOperator::fileExists(p("f.txt")));
    }

    void removeMissing()
    {
        QFileOperator op;
        // An empty path is refused without setting an error text, unlike a path that names
        // nothing, which sets both a warning and errorString().
        QVERIFY(!op.remove(QString(), true));
        QCOMPARE(op.errorString(), QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::remove:")));
        QVERIFY(!op.remove(p("nothing"), true));
        QCOMPARE(op.errorString(), kNoFileToRemove + p("nothing"));
    }

    // With removeSelf false the files go at every level while the folder skeleton stays; with true
    // the whole tree goes, the top folder included.
    void removeTree_data()
    {
        QTest::addColumn<bool>("removeSelf");
        QTest::newRow("keep folders") << false;
        QTest::newRow("remove all") << true;
    }
    void removeTree()
    {
        QFETCH(bool, removeSelf);
        writeFile(p("t/a.txt"), "A");
        writeFile(p("t/s/b.txt"), "B");
        writeFile(p("t/s/d/c.txt"), "C");
        QFileOperator op;
        QVERIFY(op.remove(p("t"), removeSelf));
        // The top folder must exist exactly when removeSelf is false, so one comparison covers
        // both rows.
        QCOMPARE(QFileInfo::exists(p("t")), !removeSelf);
        if (!removeSelf) {
            QVERIFY(QFileInfo(p("t/s/d")).isDir());
            QVERIFY(!QFileInfo::exists(p("t/a.txt")));
            QVERIFY(!QFileInfo::exists(p("t/s/b.txt")));
            QVERIFY(!QFileInfo::exists(p("t/s/d/c.txt")));
        }
    }

    void copyTreeSkipsHidden()
    {
        makeTree(p("src"));
        QFileOperator op;
        // Neither out nor out/new exists yet, so the copy also has to create the parents of its
        // target.
        QVERIFY(op.copy(p("src"), p("out/new"), false));
        QCOMPARE(readFile(p("out/new/a.txt")), QByteArray("A"));
        QCOMPARE(readFile(p("out/new/sub/b.txt")), QByteArray("B"));
        QCOMPARE(readFile(p("out/new/sub/deep/c.txt")), QByteArray("C"));
        QVERIFY(!QFileInfo::exists(p("out/new/.h.txt")));

        // The hidden file stays, so the folder cannot go.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::remove:")));
        // A failed remove is not rolled back: src/a.txt is gone afterwards, while .h.txt and the
        // folder holding it remain. Callers cannot take false to mean that nothing changed.
        QVERIFY(!op.remove(p("src"), true));
        QCOMPARE(op.errorString(), kDirBusy + p("src"));
        QVERIFY(QFileInfo::exists(p("src/.h.txt")));
        QVERIFY(!QFileInfo::exists(p("src/a.txt")));
    }

    void copyBackslashTarget()
    {
        makeTree(p("src"));
        QFileOperator op;
        // A backslash is an ordinary name character on Unix, so without conversion this would
        // create one folder called "o\w". The files must arrive below o/w instead.
        QVERIFY(op.copy(p("src"), p("o\\w"), false));
        QCOMPARE(readFile(p("o/w/a.txt")), QByteArray("A"));
        QCOMPARE(readFile(p("o/w/sub/deep/c.txt")), QByteArray("C"));
    }

    void copyErrors()
    {
        QFileOperator op;
        // As with remove(), an empty source gives false and leaves errorString() empty.
        QVERIFY(!op.copy(QString(), p("x"), true));
        QCOMPARE(op.errorString(), QString());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::copy:")));
        QVERIFY(!op.copy(p("none.txt"), p("x.txt"), true));
        QCOMPARE(op.errorString(), kNoSource + p("none.txt"));

        // The two contents differ, so reading b.txt shows whether the target was replaced: "old"
        // after the refused copy, "new" after the one with overwrite.
        writeFile(p("a.txt"), "new");
        writeFile(p("b.txt"), "old");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::copy:")));
        QVERIFY(!op.copy(p("a.txt"), p("b.txt"), false));
        // The message names the source first, then a line break, then the target.
        QCOMPARE(op.errorString(), kCopyFailed + p("a.txt") + QLatin1Char('\n') + kTarget + p("b.txt"));
        QCOMPARE(readFile(p("b.txt")), QByteArray("old"));
        QVERIFY(op.copy(p("a.txt"), p("b.txt"), true));
        QCOMPARE(readFile(p("b.txt")), QByteArray("new"));
    }

    // The same file under another name is left alone, never deleted first.
    void copyOntoItself_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::newRow("same path") << "d/f.txt";
        QTest::newRow("dot dot") << "d/../d/f.txt";
        // dl is a link to the folder d, so dl/f.txt and d/f.txt are one file under two paths that
        // differ as text.
        QTest::newRow("through a link") << "dl/f.txt";
    }
    void copyOntoItself()
    {
        QFETCH(QString, alias);
        writeFile(p("d/f.txt"), "keep");
        QVERIFY(QFile::link(p("d"), p("dl")));
        QFileOperator op;
        // Overwrite is on because that is the risky case: clearing the target first would destroy
        // the only copy of the source. Both calls report success and the content stays.
        QVERIFY(op.copy(p("d/f.txt"), p(alias), true));
        QVERIFY(op.move(p("d/f.txt"), p(alias), true));
        QCOMPARE(readFile(p("d/f.txt")), QByteArray("keep"));
    }

    void moveFile_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("overwrite") << true;
        QTest::newRow("keep") << false;
    }
    void moveFile()
    {
        QFETCH(bool, overwrite);
        writeFile(p("a.txt"), "current");
        writeFile(p("a.txt.backup"), "previous");
        QFileOperator op;
        // The expected warning starts with copy, not move, because a refused move reports the
        // failure of the copy step inside it.
        if (!overwrite)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::copy:")));
        // The result equals the flag: with overwrite the existing backup is replaced, without it
        // the move is refused and both files keep their content.
        QCOMPARE(op.move(p("a.txt"), p("a.txt.backup"), overwrite), overwrite);
        if (overwrite) {
            QCOMPARE(readFile(p("a.txt.backup")), QByteArray("current"));
            QVERIFY(!QFileInfo::exists(p("a.txt")));
        } else {
            QCOMPARE(op.errorString(),
                     kCopyFailed + p("a.txt") + QLatin1Char('\n') + kTarget + p("a.txt.backup"));
            QCOMPARE(readFile(p("a.txt")), QByteArray("current"));
            QCOMPARE(readFile(p("a.txt.backup")), QByteArray("previous"));
        }
    }

    void moveTree()
    {
        writeFile(p("m/a.txt"), "A");
        writeFile(p("m/s/b.txt"), "B");
        QFileOperator op;
        // The target does not exist, so the tree can move without overwrite. The source folder has
        // to disappear as well, not just its files.
        QVERIFY(op.move(p("m"), p("n"), false));
        QVERIFY(!QFileInfo::exists(p("m")));
        QCOMPARE(readFile(p("n/s/b.txt")), QByteArray("B"));
    }

    // Copying a folder into itself could go on without end, since each new level becomes part of
    // the source. The last two rows spell a target inside src in ways that a plain comparison of
    // path texts would miss: "srclink/z" is really src/z.
    void copyIntoOwnSubfolder_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("child") << "src/copy";
        QTest::newRow("existing grandchild") << "src/sub/deep/x";
        QTest::newRow("through dot dot") << "other/../src/sub/y";
        QTest::newRow("through a link") << "srclink/z";
    }
    void copyIntoOwnSubfolder()
    {
        QFETCH(QString, target);
        makeTree(p("src"));
        // "other/../src" can only be resolved by the file system when other exists.
        QDir().mkpath(p("other"));
        QVERIFY(QFile::link(p("src"), p("srclink")));
        QFileOperator op;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::copy:")));
        QVERIFY(!op.copy(p("src"), p(target), true));
        // Only the start is compared, because the rest of the message names the target, which
        // differs from row to row.
        QVERIFY2(op.errorString().startsWith(kIntoItself + p("src")), qPrintable(op.errorString()));
        // All four possible targets are checked in every row, so a refusal that had already
        // created a folder would be noticed.
        QVERIFY(!QFileInfo::exists(p("src/copy")));
        QVERIFY(!QFileInfo::exists(p("src/sub/deep/x")));
        QVERIFY(!QFileInfo::exists(p("src/sub/y")));
        QVERIFY(!QFileInfo::exists(p("src/z")));

        // One ignoreMessage covers one message, so the second call needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::copy:")));
        QVERIFY(!op.move(p("src"), p(target), true));
        // A move that failed after deleting part of the source would lose data; the deepest file
        // must still be there.
        QCOMPARE(readFile(p("src/sub/deep/c.txt")), QByteArray("C"));
    }

    // A sibling whose name starts like the source is no sub-folder.
    void copyToSiblingWithSamePrefix()
    {
        makeTree(p("src"));
        QFileOperator op;
        // The text "src2" starts with "src", so the check for a sub-folder must compare whole path
        // sections.
        QVERIFY(op.copy(p("src"), p("src2"), false));
        QCOMPARE(readFile(p("src2/a.txt")), QByteArray("A"));
    }

    // Links in a tree: outside targets stay untouched by copy, move and remove.
    void linksAreNotFollowed()
    {
        writeFile(p("outside/keep.txt"), "K");
        writeFile(p("outside.txt"), "O");
        writeFile(p("src/a.txt"), "A");
        QVERIFY(QFile::link(p("outside"), p("src/dirlink")));
        QVERIFY(QFile::link(p("outside.txt"), p("src/filelink")));
        // symlink() stores the text exactly as given, which makes a relative link; the links above
        // hold absolute paths from p().
        QVERIFY(::symlink("a.txt", QFile::encodeName(p("src/rel")).constData()) == 0);
        // src/loop leads to the folder that contains src, so code that followed it would come back
        // to src again and again.
        QVERIFY(::symlink("..", QFile::encodeName(p("src/loop")).constData()) == 0);

        QFileOperator op;
        QVERIFY(op.copy(p("src"), p("dst"), false));
        for (const char *name : {"dirlink", "filelink", "rel", "loop"}) {
            const QFileInfo copied(p(QStringLiteral("dst/") + QLatin1String(name)));
            QVERIFY2(copied.isSymLink(), name);
        }
        QCOMPARE(QFileInfo(p("dst/dirlink")).symLinkTarget(), p("outside"));
        // The relative text was copied unchanged: "a.txt" now resolves next to the copied link, to
        // dst/a.txt and not to src/a.txt.
        QCOMPARE(QFileInfo(p("dst/rel")).symLinkTarget(), p("dst/a.txt"));

        QVERIFY(op.move(p("dst"), p("moved"), false));
        QVERIFY(QFileInfo(p("moved/dirlink")).isSymLink());
        QVERIFY(!QFileInfo::exists(p("dst")));

        QVERIFY(op.remove(p("src"), true));
        // Even with removeSelf false the links are deleted, including the one that leads to a
        // folder; it counts as an entry to remove, not as a folder to keep.
        QVERIFY(op.remove(p("moved"), false));
        QVERIFY(!QFileInfo(p("moved/dirlink")).isSymLink());
        QCOMPARE(readFile(p("outside/keep.txt")), QByteArray("K"));
        QCOMPARE(readFile(p("outside.txt")), QByteArray("O"));
        QVERIFY(!QFileInfo::exists(p("src")));
    }

    void removeTopLevelLink()
    {
        writeFile(p("outside/keep.txt"), "K");
        QVERIFY(QFile::link(p("outside"), p("link")));
        QVERIFY(::symlink("gone", QFile::encodeName(p("dangling")).constData()) == 0);
        QFileOperator op;
        // A link given as the path itself is removed even when removeSelf is false, and the folder
        // it leads to keeps its files.
        QVERIFY(op.remove(p("link"), false));
        QVERIFY(op.remove(p("dangling"), true));
        QVERIFY(!QFileInfo(p("link")).isSymLink());
        // QFileInfo::exists() follows links and is false for a dangling one even while the link is
        // still there, so isSymLink() is asked instead.
        QVERIFY(!QFileInfo(p("dangling")).isSymLink());
        QCOMPARE(readFile(p("outside/keep.txt")), QByteArray("K"));
    }

    void createUniqueDir()
    {
        QFileOperator op;
        // The wanted name is used when it is free, otherwise a counter starting at 1 is appended:
        // out, out1, out2. The return value is the path that was really created.
        QCOMPARE(op.createUniqueDir(p("out")), p("out"));
        QCOMPARE(op.createUniqueDir(p("out")), p("out1"));
        QCOMPARE(op.createUniqueDir(p("out")), p("out2"));
        QVERIFY(QFileInfo(p("out2")).isDir());
        // A file or a dangling link takes the name too.
        writeFile(p("f"), "x");
        QVERIFY(::symlink("gone", QFile::encodeName(p("f1")).constData()) == 0);
        // f is a file and f1 a link to nothing, so the first free name is f2.
        QCOMPARE(op.createUniqueDir(p("f")), p("f2"));
    }

    void createUniqueDirFails()
    {
        writeFile(p("plain"), "x");
        QFileOperator op;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFileOperator::createUniqueDir:")));
        // plain is a file, so no folder can be made below it. Failure is reported as an empty
        // string, which callers must check before using the path.
        QCOMPARE(op.createUniqueDir(p("plain/inner")), QString());
        QCOMPARE(op.errorString(), kNotExist + p("plain/inner"));
        QCOMPARE(op.createUniqueDir(QString()), QString());
    }
};

QTEST_GUILESS_MAIN(TestQFileOperator)
#include "tst_qfileoperator.moc"
