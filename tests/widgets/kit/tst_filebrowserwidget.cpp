/*
 * Clicks the browse button of a file browser field and checks the text, the change signal and the
 * dialog that came up. A click that opens a dialog returns only after the dialog has closed, so a
 * test prepares its answer first, then clicks, then reads what the answer stored in a DialogSeen.
 * The tests with an open path provider or an unknown mode expect no dialog at all. The save filter
 * is checked both as a computed string and as the dialog receives it.
 */
#include "tests/support/guitest.h"
#include "widgets/kit/filebrowserwidget.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <functional>


namespace {
// Values copied out of the dialog while it is up, because the tests look at them after it has
// closed. shown starts false, so a test can tell that no dialog was answered.
struct DialogSeen
{
    bool shown = false;
    QStringList filters;
    QString directory;
    QString title;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
};

// Looks at the file dialog, then cancels it or picks `pick`.
// Given again while the dialog stays up: an accept before the dialog has
// loaded its folder does not close it.
void answerFileDialog(TestSupport::ModalAnswerer &answers, DialogSeen *seen, const QString &pick = QString())
{
    // The answer runs later, inside the click, so seen must outlive that click, while pick is
    // copied. A repeated answer writes the same fields again.
    answers.expect([seen, pick](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        // A failed check here records the failure but leaves only this lambda, not the test that
        // queued it.
        QVERIFY(dialog);
        seen->shown = true;
        seen->filters = dialog->nameFilters();
        seen->directory = dialog->directory().absolutePath();
        seen->title = dialog->windowTitle();
        seen->fileMode = dialog->fileMode();
        seen->acceptMode = dialog->acceptMode();
        if (pick.isEmpty()) {
            dialog->reject();
        } else {
            TestSupport::acceptFileDialog(dialog, pick);
        }
    });
}
} // namespace

class TestFileBrowserWidget : public QObject
{
    Q_OBJECT

    static QPushButton *browse(FileBrowserWidget &w) { return w.findChild<QPushButton *>(QStringLiteral("pushButtonBrowse")); }

private slots:

    void textChangesAreReEmitted()
    {
        FileBrowserWidget w;
        QSignalSpy spy(&w, &FileBrowserWidget::fileNameChanged);
        w.setFileName(QStringLiteral("/tmp/a.csv"));
        QCOMPARE(w.fileName(), QStringLiteral("/tmp/a.csv"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/tmp/a.csv"));
        QCOMPARE(w.findChild<QLineEdit *>()->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(!browse(w)->icon().isNull());
    }

    // An empty result stands for a cancelled choice: the text stays "old" and nothing is emitted.
    void openProvider_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("signalCount");
        QTest::newRow("chosen") << QStringLiteral("/data/recipe.csv") << QStringLiteral("/data/recipe.csv") << 1;
        QTest::newRow("nothing chosen") << QString() << QStringLiteral("old") << 0;
    }

    void openProvider()
    {
        QFETCH(QString, result);
        QFETCH(QString, expected);
        QFETCH(int, signalCount);
        FileBrowserWidget w;
        w.setFileName(QStringLiteral("old"));
        int calls = 0;
        FileBrowserWidget *asked = nullptr;
        w.setOpenPathProvider([&](FileBrowserWidget *field) {
            ++calls;
            asked = field;
            return result;
        });
        // Created after the starting text is set, so only a change made by the click is counted.
        QSignalSpy spy(&w, &FileBrowserWidget::fileNameChanged);
        QTest::mouseClick(browse(w), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QCOMPARE(asked, &w);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w.fileName(), expected);
        QCOMPARE(spy.count(), signalCount);
    }

    void cancelLeavesText_data()
    {
        // The modes are plain numbers, which ties the test to their integer values: 1 must give a
        // save dialog and 2 a folder dialog.
        QTest::addColumn<int>("mode");
        QTest::newRow("open") << 0;
        QTest::newRow("save") << 1;
        QTest::newRow("folder") << 2;
    }

    void cancelLeavesText()
    {
        TestSupport::ModalAnswerer answers;
        QFETCH(int, mode);
        FileBrowserWidget w;
        w.setBrowseMode(mode);
        w.setFileName(QStringLiteral("keep.txt"));
        QSignalSpy spy(&w, &FileBrowserWidget::fileNameChanged);
        DialogSeen seen;
        answerFileDialog(answers, &seen);
        QTest::mouseClick(browse(w), Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(w.fileName(), QStringLiteral("keep.txt"));
        QCOMPARE(spy.count(), 0);
        if (mode == 1)
            QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
        if (mode == 2)
            QVERIFY(seen.fileMode == QFileDialog::Directory || seen.fileMode == QFileDialog::DirectoryOnly);
    }

    void pickWritesPath()
    {
        TestSupport::ModalAnswerer answers;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("project.qxr"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        FileBrowserWidget w;
        // The text ends in a slash, yet the directory seen compares equal to the path without one,
        // since QDir drops it.
        w.setFileName(dir.path() + QStringLiteral("/"));
        QSignalSpy spy(&w, &FileBrowserWidget::fileNameChanged);
        DialogSeen seen;
        answerFileDialog(answers, &seen, file);
        QTest::mouseClick(browse(w), Qt::LeftButton);
        QCOMPARE(seen.directory, QDir(dir.path()).absolutePath()); // absolute text is the start path
        QCOMPARE(w.fileName(), file);
        QCOMPARE(spy.count(), 1);
    }

    // Without a trailing slash the folder itself is still the start, not its parent.
    void folderStartsAtAbsolutePath()
    {
        TestSupport::ModalAnswerer answers;
        QTemporaryDir dir;
        FileBrowserWidget w;
        w.setBrowseMode(FileBrowserWidget::ChooseFolder);
        w.setFileName(dir.path());
        DialogSeen seen;
        answerFileDialog(answers, &seen);
        QTest::mouseClick(browse(w), Qt::LeftButton);
        QCOMPARE(seen.directory, QDir(dir.path()).absolutePath());
    }

    // The extensions decide the kind of file, and the serial's prefix, in upper or lower case,
    // decides the one pattern kept. "*.zip *.csv" counts as a log, so the presence of *.csv alone
    // does not make a recipe. Without a serial the recipe row gives the same result as VL, and
    // "*.qxr" turns into *.vlr, a pattern its input did not hold.
    void saveFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("expected");
        QTest::newRow("project QX") << "*.qxr" << "QX1234" << "HMI组态(*.qxr)";
        QTest::newRow("project lower-case qx") << "*.qxr *.vlr" << "qx99" << "HMI组态(*.qxr)";
        QTest::newRow("project no serial") << "*.qxr" << "" << "HMI组态(*.vlr)";
        QTest::newRow("recipe QX") << "*.csv *.bin" << "QX1" << "配方(*.csv)";
        QTest::newRow("recipe VL") << "*.csv *.bin" << "VL1" << "VL配方(*.bin)";
        QTest::newRow("recipe no serial") << "*.csv *.bin" << "" << "VL配方(*.bin)";
        QTest::newRow("log QX") << "*.zip *.csv" << "Qx7" << "QX日志(*.zip)";
        QTest::newRow("log VL") << "*.zip *.csv" << "VL7" << "VL日志(*.csv)";
        QTest::newRow("other filter unchanged") << "Images (*.png)" << "QX1" << "Images (*.png)";
    }

    void saveFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, serial);
        QFETCH(QString, expected);
        FileBrowserWidget w;
        w.setFilter(filter);
        w.setSaveHint(serial);
        QCOMPARE(w.saveFilter(), expected);
    }

    // The computed filter must be the only one in the dialog: QX01 reduces the two log patterns to
    // *.zip.
    void saveDialogUsesFilter()
    {
        TestSupport::ModalAnswerer answers;
        FileBrowserWidget w;
        w.setBrowseMode(FileBrowserWidget::SaveFile);
        w.setFilter(QStringLiteral("*.zip *.csv"));
        w.setSaveHint(QStringLiteral("QX01"));
        DialogSeen seen;
        answerFileDialog(answers, &seen);
        QTest::mouseClick(browse(w), Qt::LeftButton);
        QCOMPARE(seen.filters, QStringList{QStringLiteral("QX日志(*.zip)")});
        QCOMPARE(seen.title, QStringLiteral("选择存储文件路径"));
    }

    void unknownModeDoesNothing()
    {
        FileBrowserWidget w;
        // 7 is none of the modes used above. No answer is queued, because no dialog may open.
        w.setBrowseMode(7);
        QSignalSpy spy(&w, &FileBrowserWidget::fileNameChanged);
        QTest::mouseClick(browse(w), Qt::LeftButton);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(spy.count(), 0);
    }
};

// The Q_OBJECT class sits in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestFileBrowserWidget)
#include "tst_filebrowserwidget.moc"

static const TestSupport::Fixture fixture;
