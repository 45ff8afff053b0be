// An upload into a folder without room for the size the panel announced: the
// folder is a small tmpfs in a mount namespace of this program's own.

#include "kestrum.h"
#include "linkdlg.h"
#include "pagetest.h"
#include "uploaddlg.h"
#include "uploadthread.h"

#include "platform/usblink.h"
#include "tests/support/fixture.h"
#include "tests/support/panelpeer.h"

#include "ui_kestrum.h"
#include "ui_uploaddlg.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <limits>

#include <sched.h>
#include <sys/mount.h>

namespace {

const TestSupport::Fixture fixture("KestrumTest");
const QHostAddress PanelAddress(QStringLiteral("127.0.0.27"));
constexpr int RoomBytes = 256 * 1024;

bool waitIdle(QThread *t, int ms = 20000)
{
    for (int i = 0; i < ms / 10 && t->isRunning(); ++i)
        QTest::qWait(10);
    QTest::qWait(50);
    return !t->isRunning();
}

} // namespace

class UploadRoomTest : public QObject
{
    Q_OBJECT
    Kestrum *main = nullptr;
    QTemporaryDir base;
    QString small;

private slots:
    void initTestCase()
    {
        // Threads made from here on share the namespace; the tmpfs is seen by
        // this program only and goes with it.
        if (::unshare(CLONE_NEWNS) != 0)
            QFAIL(qPrintable(QString("unshare(CLONE_NEWNS): %1 (needs root)").arg(strerror(errno))));
        QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
        small = base.filePath("small");
        QVERIFY(QDir().mkpath(small));
        const QByteArray options = "size=" + QByteArray::number(RoomBytes);
        if (::mount("tmpfs", small.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) != 0)
            QFAIL(qPrintable(QString("mount tmpfs: %1").arg(strerror(errno))));
        QVERIFY(QStorageInfo(small).bytesAvailable() <= RoomBytes);

        VLThread::waits().readMs = 800;
        VLThread::waits().queryMs = 400;
        VLThread::waits().connectMs = 800;
        VLThread::waits().pausePercent = 5;
        UsbLink::setTransport(QString());
        main = new Kestrum(nullptr, QString());
        main->show();
        main->form()->btnUpload->click();
        QVERIFY(main->uploadDlg);
    }
    void cleanupTestCase()
    {
        delete main;
        ::umount(small.toLocal8Bit().constData());
    }

    // A size beyond the folder's free space is refused before the panel is
    // asked for the file: nothing is written, no restart, the page says why.
    void refusedBeforeWriting_data()
    {
        QTest::addColumn<qint32>("announced");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("fits");
        QTest::newRow("largest size") << std::numeric_limits<qint32>::max() << 64 * 1024 << false;
        QTest::newRow("just over the room") << qint32(RoomBytes + 1) << RoomBytes + 1 << false;
        QTest::newRow("fits") << qint32(100000) << 100000 << true;
    }
    void refusedBeforeWriting()
    {
        QFETCH(qint32, announced);
        QFETCH(int, sent);
        QFETCH(bool, fits);
        UploadDlg *page = main->uploadDlg;
        PeerThread panel;
        panel.script().useSizeField = true;
        panel.script().sizeField = announced;
        panel.script().uploadData = QByteArray(sent, 'u');
        QVERIFY(panel.listen(PanelAddress));
        page->link()->btnNet()->click();
        page->link()->netDlg()->lineEditIP()->setText(PanelAddress.toString());
        page->link()->netDlg()->lineEditPort()->setText("12345");
        page->form()->btnModule->click();
        const QString target = QDir(small).filePath("up.vlr");
        QFile::remove(target);
        page->targetPath = target;
        page->uploadKind = 1;

        PageAnswerer answers;
        page->form()->btnStart->click();
        QVERIFY(waitIdle(page->thread()));
        const QList<QByteArray> markers = panel.markers();
        if (fits) {
            QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("上载成功！"));
            QCOMPARE(QFileInfo(target).size(), qint64(sent));
            QCOMPARE(panel.restarts(), 1);
            QVERIFY(QFile::remove(target));
            return;
        }
        QCOMPARE(page->form()->textEditProgress->toPlainText(), QString("磁盘空间不足，无法保存上载的文件!"));
        QVERIFY(!markers.contains("velmorav3.4prjok123456789abcdefg"));
        QCOMPARE(panel.restarts(), 0);
        QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Room that goes while the data arrives: the write fails, and the upload
    // fails with it, leaving no file cut short.
    void fullDiskIsNotSuccess()
    {
        PeerThread panel;
        panel.script().uploadData = QByteArray(100000, 'u');
        QVERIFY(panel.listen(PanelAddress));
        // 24 pages stay free, 1696 bytes short of the data: the write that
        // fails is the last one, made when the file is completed.
        const int filled = RoomBytes - 24 * 4096;
        QFile filler(QDir(small).filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QCOMPARE(filler.write(QByteArray(filled, 'f')), qint64(filled));
        QVERIFY(filler.flush());
        UploadThread t;
        t.m_linkType = 1;
        t.m_ip = PanelAddress.toString();
        t.m_port = "12345";
        t.m_uploadType = 1;
        const QString target = QDir(small).filePath("up.vlr");
        t.setFilePath(target);
        QVERIFY(t.connectDevice());
        QCOMPARE(t.sendData(t.buildRequest()), 0);
        QCOMPARE(t.receiveData(128).size(), 128);
        QCOMPARE(t.sendData(VLThread::buildCommand("velmorav3.4prjok123456789abcdefg")), 0);
        QCOMPARE(t.receiveFile(100000, false), 2);
        QVERIFY(!QFile::exists(target));
        QCOMPARE(panel.restarts(), 0);
        filler.close();
        QVERIFY(filler.remove());
    }

    void roomOfTheTargetFolder()
    {
        UploadThread t;
        t.setFilePath(QDir(small).filePath("x"));
        QVERIFY(t.roomForFile(1000));
        QVERIFY(!t.roomForFile(RoomBytes + 1));
        // A folder that is not there is left to the open of the file.
        t.setFilePath(QDir(small).filePath("missing/x"));
        QVERIFY(t.roomForFile(qint64(1) << 40));
    }
};

QTEST_MAIN(UploadRoomTest)
#include "tst_uploadroom.moc"
