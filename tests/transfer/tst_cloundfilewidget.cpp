// The cloud file browser: the folder path tree, the file list with its
// size texts, double-clicks and upload gate, and the browser against the
// loopback cloud server's file listing and upload.

#include "cloud/clientrequest.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/transfer/transfertest.h"
#include "transfer/cloundfilewidget.h"
#include "transfer/filelistwidget.h"
#include "transfer/filepathtreewidget.h"

#include <QApplication>
#include <QJsonArray>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Checks the folder tree and the file list on their own, then the whole browser against a server
// inside the test process. initTestCase() starts that server and points ClientRequest at it before
// a widget is made. The slots share m_dir for local files and m_server for replies and its record
// of requests, so a check on that record depends on what ran before it. Tree and list calls are
// checked at once; whatever waits for a server reply is checked with QTRY_ macros, which keep the
// event loop turning.
static const TestSupport::Fixture fixture;

using namespace TransferTest;

namespace {

// Builds one entry of the listing. The "name" the server hands out is the encoded form, made from
// the type, path, file name and size, so the setters must run before encodeName().
QJsonObject cloudFile(const QString &id, const QString &type, const QString &path, const QString &name)
{
    CloundFileInfo info;
    info.setType(type);
    info.setPath(path);
    info.setFileName(name);
    info.setFileSize(2048);
    return QJsonObject{{"fileId", id}, {"name", info.encodeName(true)}, {"createTime", 0}};
}

} // namespace

class TestCloundFileWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pathTree();
    void sizeText_data();
    void sizeText();
    void fileList();
    void browser();
    void loadModelPaths();

private:
    QTemporaryDir m_dir;
    CloudServer m_server;
};

void TestCloundFileWidget::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, so the type has to be registered before
    // fileList() reads one back.
    qRegisterMetaType<CloundFileInfo>();
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    signIn(m_dir.path());
}

void TestCloundFileWidget::pathTree()
{
    FilePathTreeWidget tree;
    // One call makes the missing parents too: "A" and "A/B" are recorded beside the leaf, and the
    // leaf is what comes back.
    QTreeWidgetItem *c = tree.addItem("A/B/C");
    QVERIFY(c);
    QCOMPARE(c->text(0), QStringLiteral("C"));
    QCOMPARE(c->parent()->text(0), QStringLiteral("B"));
    QStringList recorded = tree.recordedPaths();
    recorded.sort();
    QCOMPARE(recorded, (QStringList{"A", "A/B", "A/B/C"}));
    TestSupport::LogCapture log;
    // "A/B" exists only as a parent made on the way to "C", yet adding it again counts as a
    // duplicate: null comes back and the log says so.
    QVERIFY(!tree.addItem("A/B"));
    QVERIFY(log.contains("SerialTreeWidget::addItem: Path already exist"));
    QVERIFY(tree.addItem("A/x"));
    QCOMPARE(tree.getChildrenPath(tree.getPathItem("A")), (QStringList{"B", "x"}));
    QCOMPARE(tree.getChildrenFullPath(tree.getPathItem("A")), (QStringList{"A/B", "A/x"}));
    QCOMPARE(tree.getItemPath(c), QStringLiteral("A/B/C"));
    QVERIFY(!tree.removeItem("nothing", true));
    tree.addItem("D");
    // setItems() replaces the content: "D", "A/x" and "A/B/C" go, while "A" remains as the parent
    // that "A/B" needs.
    tree.setItems({"A/B"});
    recorded = tree.recordedPaths();
    recorded.sort();
    QCOMPARE(recorded, (QStringList{"A", "A/B"}));
    QCOMPARE(tree.topLevelItemCount(), 1);
    // Removing "A" takes "A/B" with it, from the tree and from the recorded paths alike.
    QVERIFY(tree.removeItem("A", true));
    QCOMPARE(tree.topLevelItemCount(), 0);
    QVERIFY(tree.recordedPaths().isEmpty());
}

void TestCloundFileWidget::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0.00 B";
    QTest::newRow("1023") << qint64(1023) << "1023.00 B";
    // The next unit starts above 1024, not at it: 1024 stays in bytes, while 1025 / 1024 = 1.001
    // is shown as "1.00 KB". The rows below check the same edge for the larger units.
    QTest::newRow("1024") << qint64(1024) << "1024.00 B";
    QTest::newRow("1025") << qint64(1025) << "1.00 KB";
    QTest::newRow("1 MiB") << qint64(1048576) << "1024.00 KB";
    QTest::newRow("1 MiB + 1") << qint64(1048577) << "1.00 MB";
    QTest::newRow("1 TiB") << qint64(1099511627776) << "1024.00 GB";
    QTest::newRow("1 PiB") << qint64(1125899906842624) << "1024.00 TB";
}

void TestCloundFileWidget::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FileListWidget::sizeText(bytes), text);
}

void TestCloundFileWidget::fileList()
{
    FileListWidget list;
    QSignalSpy folder(&list, &FileListWidget::folderOpenRequest);
    QSignalSpy file(&list, &FileListWidget::fileDoubleClicked);
    QTreeWidgetItem *dir = list.addFolder("line1");
    CloundFileInfo info;
    info.setFileId("f9");
    info.setFileName("a.csv");
    info.setType("History");
    QTreeWidgetItem *row = list.addCloundFile(info);
    QCOMPARE(row->text(3), QStringLiteral("History"));
    // The slot is called directly, without a mouse. A folder row gives folderOpenRequest with its
    // name, a file row fileDoubleClicked with the whole file info.
    list.onItemDoubleClicked(dir, 0);
    QCOMPARE(folder.count(), 1);
    QCOMPARE(folder.first().first().toString(), QStringLiteral("line1"));
    list.onItemDoubleClicked(row, 2);
    QCOMPARE(file.count(), 1);
    QCOMPARE(file.first().first().value<CloundFileInfo>().fileId(), QStringLiteral("f9"));

    // Uploads forbidden: the row stays, nothing goes out.
    list.setEnableUpload(false);
    const QString local = m_dir.filePath("local.txt");
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    TestSupport::LogCapture log;
    // Starts the count anew, so that the zero at the end speaks for the refused upload and the
    // refused drag.
    m_server.clearRequests();
    // The row is returned even though the upload is refused; only the sending is held back.
    QTreeWidgetItem *added = list.addLocalFile(local, true);
    QCOMPARE(added->text(0), QStringLiteral("local.txt"));
    QVERIFY(log.contains("FileListWidget::addLocalFile: Failed to upload as it's forbidden"));
    QVERIFY(!list.isUploading());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(local)});
    // A drag with a local file must be turned away at the viewport too while uploads are off.
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    list.clearFiles();
    QCOMPARE(list.topLevelItemCount(), 0);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestCloundFileWidget::browser()
{
    // The handler looks at neither type nor path and gives the same three files each time. The
    // split into folders and the choice of rows per folder are therefore the widget's own work.
    m_server.setHandler("inter/listFile", [](const CloudRequest &) {
        return CloudReply::ok2({{"list", QJsonArray{QJsonObject{
            {"type", "History"},
            {"fileList", QJsonArray{cloudFile("h1", "History", "line1", "a.csv"), cloudFile("h2", "History", "line1/2024", "b.csv"),
                                    cloudFile("h3", "History", "", "top.csv")}}}}}});
    });
    m_server.setReply("inter/shareFile", CloudReply::ok2());
    CloundFileWidget widget({FileType(FileType::History), FileType(FileType::Recipe)}, 3, QString());
    QSignalSpy got(&widget, &CloundFileWidget::fileGot);
    QTRY_VERIFY(widget.pathTree()->getPathItem(QStringLiteral("历史数据/line1/2024")));
    // Recipe has its top row although the server listed no file of that type; the row comes from
    // the types given to the constructor.
    QVERIFY(widget.pathTree()->getPathItem(QStringLiteral("配方")));
    // fileList() left the record empty, so first() is the listing request sent on opening. It
    // names no type, unlike the one sent when a top row is chosen.
    QVERIFY(!m_server.requests().first().fields.contains("type"));
    // The History top row made current: its files and sub-folders.
    widget.pathTree()->setCurrentItem(widget.pathTree()->getPathItem(QStringLiteral("历史数据")));
    // Two rows from three files: "a.csv" and "b.csv" lie deeper and show only as the folder
    // "line1", which comes before "top.csv".
    QTRY_COMPARE(widget.fileList()->topLevelItemCount(), 2);
    QCOMPARE(widget.currentCloudPath(), QStringLiteral("History"));
    QCOMPARE(widget.fileList()->topLevelItem(0)->text(0), QStringLiteral("line1"));
    QCOMPARE(widget.fileList()->topLevelItem(1)->text(0), QStringLiteral("top.csv"));
    QCOMPARE(m_server.lastRequest().fields.value("type"), QStringLiteral("History"));
    // Only the leading type name is exchanged between shown and cloud form; the rest of the path
    // is kept.
    QCOMPARE(widget.toCloudPath(QStringLiteral("历史数据/line1")), QStringLiteral("History/line1"));
    QCOMPARE(widget.toShowPath(QStringLiteral("Recipe/x")), QStringLiteral("配方/x"));
    // Opening the folder row.
    widget.onFolderOpenRequest("line1");
    // The current path changes at once, but the list follows only when the reply is in, hence the
    // QTRY_ on the next line.
    QCOMPARE(widget.currentPath(), QStringLiteral("历史数据/line1"));
    QTRY_COMPARE(widget.fileList()->cloudPath(), QStringLiteral("History/line1"));
    QCOMPARE(widget.fileList()->topLevelItemCount(), 2);
    // An upload into the folder shown.
    const QString local = m_dir.filePath("up.csv");
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x,y\n");
    f.close();
    // With uploads not switched off, the same call as in fileList() now sends the file, and column
    // 3 of the row ends with the result.
    QTreeWidgetItem *row = widget.fileList()->addLocalFile(local, true);
    QTRY_COMPARE(row->text(3), QStringLiteral("任务成功"));
    QTRY_VERIFY(!widget.fileList()->isUploading());
    // Pick mode: the double-clicked file is handed out.
    CloundFileInfo picked;
    // Row 0 is the folder "2024", so row 1 is the first that holds a file.
    QVERIFY(widget.fileList()->fileInfo(widget.fileList()->topLevelItem(1), &picked));
    widget.onFileDoubleClicked(picked);
    QCOMPARE(got.count(), 1);
    QCOMPARE(widget.selectedFileId(), picked.fileId());
    QCOMPARE(widget.result(), int(QDialog::Accepted));
}

void TestCloundFileWidget::loadModelPaths()
{
    CloundFileWidget widget({}, 0, "title");
    QCOMPARE(widget.windowTitle(), QStringLiteral("title"));
    const QString path = m_dir.filePath("models.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first filled line is the number of models. Blank lines are skipped and the text from the
    // bracket on is cut: "VL-7(remark)" becomes "VL-7" under the folder "VL系列".
    f.write("\n2\nVL-7(remark)\n\nQX-10(x)\n");
    f.close();
    QCOMPARE(widget.loadModelPaths(path), (QStringList{"VL系列/VL-7", "QX系列/QX-10"}));
    // WriteOnly truncates, so nothing of the first content is left.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The header says 3 but two entries follow: the result is an empty list, not the two that were
    // found.
    f.write("3\nA(1)\nB(2)\n");
    f.close();
    QVERIFY(widget.loadModelPaths(path).isEmpty());
}

QTEST_MAIN(TestCloundFileWidget)
#include "tst_cloundfilewidget.moc"
