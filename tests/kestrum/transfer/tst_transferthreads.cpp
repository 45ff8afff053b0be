/*
 * Runs the download, upload, version and firmware threads against a scripted panel on the loopback
 * interface, and checks their results, their signals and what the panel received. One Pages object
 * answers for all three dialogs; initTestCase hooks it into the global dialog pointers before a
 * thread starts. A test scripts a PanelPeer, fills in the thread's public fields and hands the
 * thread to runThread, which answers its questions and returns the last error code it sent.
 * stopWhileWaiting drives its thread by hand, since it has to act in the middle of a run.
 */
#include "downloadthread.h"
#include "transferpages.h"
#include "uploadthread.h"
#include "versionthread.h"

#include "platform/usblink.h"
#include "tests/support/panelpeer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

namespace {

// Two of the bases have a restartConfirmed of their own, so runThread has to name the base when it
// sets them.
struct Pages : DownloadAnswers, UploadAnswers, FirmwareAnswers
{
};

const QHostAddress PanelAddress(QStringLiteral("127.0.0.21"));

// Runs a thread to its end, answering its questions like the pages do.
int runThread(VLThread *t, Pages *pages, const QString &typed = QString())
{
    QSignalSpy errors(t, SIGNAL(sendError(int)));
    // A direct connection runs the answer in the thread that emits, so it is in place before the
    // emit returns. A queued one would arrive only when this thread's event loop gets to it.
    QObject::connect(t, &VLThread::sendRestart, t, [pages] {
        pages->DownloadAnswers::restartConfirmed = true;
        pages->UploadAnswers::restartConfirmed = true;
        pages->restartState = 1;
    }, Qt::DirectConnection);
    if (auto *up = qobject_cast<UploadThread *>(t)) {
        QObject::connect(up, &UploadThread::sendPassword, up, [pages, typed] {
            pages->passwordAnswer = typed;
            // An empty entry counts as Cancel (-1), so a test that types nothing at a password
            // prompt expects the cancelled result, 8.
            pages->passwordState = typed.isEmpty() ? -1 : 1;
        }, Qt::DirectConnection);
    }
    t->start();
    // Waits at least 10 ms a turn, about a minute in all, with the event loop running so that
    // queued signals still arrive. A thread that hangs ends the loop instead of blocking the test
    // for good.
    for (int i = 0; i < 6000 && !t->isFinished(); ++i)
        QTest::qWait(10);
    t->wait(5000);
    QCoreApplication::processEvents();
    // The last code counts, not the first. A run without any code gives -999, which no row
    // expects, so silence cannot pass for success (0).
    return errors.isEmpty() ? -999 : errors.last().at(0).toInt();
}

} // namespace

class TransferThreadsTest : public QObject
{
    Q_OBJECT
    Pages pages;

private slots:
    void initTestCase()
    {
        currentDownloadDlg = &pages;
        currentUploadDlg = &pages;
        currentFirmareDlg = &pages;
        // These waits are static and hold for every test below. They are cut short so that rows
        // with retries or a silent panel end quickly.
        VLThread::waits().readMs = 500;
        VLThread::waits().queryMs = 300;
        VLThread::waits().pausePercent = 5;
        UsbLink::setReadTimeout(300);
    }

    void checksum_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("sum");
        // The bytes pair up low byte first and the sum is inverted: 0x0201 + 0x0403 = 0x0604,
        // inverted 0xF9FB. An odd last byte counts as a low byte: 0x0201 + 0x03 = 0x0204, inverted
        // 0xFDFB.
        QTest::newRow("even") << QByteArray("\x01\x02\x03\x04", 4) << 0xF9FB;
        QTest::newRow("odd") << QByteArray("\x01\x02\x03", 3) << 0xFDFB;
        QTest::newRow("odd, five") << QByteArray("\x01\x02\x03\x04\x05", 5) << 0xF9F6;
        QTest::newRow("empty") << QByteArray() << 0xFFFF;
    }
    void checksum()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, sum);
        QCOMPARE(int(checksum16(bytes)), sum);
        // Given in pieces, cut anywhere, the sum is the same.
        for (int cut = 0; cut <= bytes.size(); ++cut) {
            // An odd cut splits a pair, so the object has to remember between two add calls which
            // half comes next. The cuts at 0 and at the full size add an empty piece.
            Checksum16 pieces;
            pieces.add(bytes.constData(), cut);
            pieces.add(bytes.constData() + cut, bytes.size() - cut);
            QCOMPARE(int(pieces.value()), sum);
        }
        QCOMPARE(VLThread::buildUsbCommand("velmorav6.0getmodel123456789abcd").size(), 138);
    }

    // A project goes out after the header was accepted on the given try, then one restart.
    void projectDownload_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("headTry");
        QTest::addColumn<int>("result");
        // A headTry of 0 means that the header is never accepted; that row ends with result 3 and
        // no restart.
        QTest::newRow("tcp") << int(PanelPeer::Tcp) << 1 << 0;
        QTest::newRow("tcp header on try 3") << int(PanelPeer::Tcp) << 3 << 0;
        QTest::newRow("tcp header never") << int(PanelPeer::Tcp) << 0 << 3;
        QTest::newRow("usb") << int(PanelPeer::Usb) << 1 << 0;
    }
    void projectDownload()
    {
        QFETCH(int, link);
        QFETCH(int, headTry);
        QFETCH(int, result);
        PanelPeer panel;
        // TCP uses the fixed port the thread is given below; USB listens on port 0 and the
        // transport string takes the real one from panel.port().
        QVERIFY(panel.listen(PanelAddress, link == PanelPeer::Tcp ? 12345 : 0, PanelPeer::Link(link)));
        panel.script().headOkOnTry = headTry;
        QTemporaryDir dir;
        const QString path = dir.filePath("p.bin");
        // The first two bytes matter: this project is accepted, while wrongModel sends one
        // starting with "XY" and gets result 1.
        QByteArray project = "AB" + QByteArray(5000, 'x');
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(project);
        f.close();
        DownloadThread t;
        if (link == PanelPeer::Tcp) {
            t.m_linkType = 1;
            t.m_ip = PanelAddress.toString();
            t.m_port = "12345";
        } else {
            UsbLink::setTransport(QString("tcp:%1:%2").arg(PanelAddress.toString()).arg(panel.port()));
        }
        t.m_items = {{1, path}, {0, QString()}, {0, QString()}};
        QSignalSpy enable(&t, SIGNAL(enableOthers(int, bool)));
        QCOMPARE(runThread(&t, &pages), result);
        // The last signal has to enable the other pages after a failed run too, or they would stay
        // locked.
        QCOMPARE(enable.last().at(1).toBool(), true);
        if (result == 0) {
            QCOMPARE(panel.files().value(0), project);
            QCOMPARE(panel.filePaths().value(0), QByteArray("/velmora/velhmi3.4/configuration/project.bin"));
            QCOMPARE(panel.restarts(), 1);
        } else {
            QCOMPARE(panel.restarts(), 0);
        }
        // The transport is static, so it is put back before the next row. By now no one may still
        // hold the link, although the thread object is still alive.
        UsbLink::setTransport(QString());
        QCOMPARE(UsbLink::holderCount(), 0);
    }

    void wrongModel()
    {
        PanelPeer panel;
        QVERIFY(panel.listen(PanelAddress));
        QTemporaryDir dir;
        QFile f(dir.filePath("p.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("XY-project");
        f.close();
        DownloadThread t;
        t.m_linkType = 1;
        t.m_ip = PanelAddress.toString();
        t.m_port = "12345";
        t.m_items = {{1, f.fileName()}, {0, QString()}, {0, QString()}};
        QCOMPARE(runThread(&t, &pages), 1);
        // The refusal comes before any file has reached the panel.
        QVERIFY(panel.files().isEmpty());
    }

    // Uploads: passwords in both layouts, short replies, sizes and a panel dropping mid-file.
    void upload_data()
    {
        QTest::addColumn<QByteArray>("area");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("replyLimit");
        QTest::addColumn<int>("dropAfter");
        QTest::addColumn<int>("sizeField");
        QTest::addColumn<int>("result");
        // In the columns replyLimit and dropAfter -1 means no limit, and a sizeField of 0 leaves
        // the size to the panel peer. The negative sizes are error codes: -2 gives 6, -3 gives 8
        // like a cancel, and an unknown one such as -9 gives 5.
        QTest::newRow("no password") << QByteArray() << QString() << -1 << -1 << 0 << 0;
        QTest::newRow("layout A right") << PanelPeer::layoutA("abc", "") << "abc" << -1 << -1 << 0 << 0;
        QTest::newRow("layout B right") << PanelPeer::layoutB("abc", "xyz") << "abc" << -1 << -1 << 0 << 0;
        QTest::newRow("layout A wrong") << PanelPeer::layoutA("abc", "") << "abd" << -1 << -1 << 0 << 7;
        QTest::newRow("cancelled") << PanelPeer::layoutA("abc", "") << QString() << -1 << -1 << 0 << 8;
        QTest::newRow("short reply") << QByteArray() << QString() << 40 << -1 << 0 << 5;
        QTest::newRow("size -2") << QByteArray() << QString() << -1 << -1 << -2 << 6;
        QTest::newRow("size -3") << QByteArray() << QString() << -1 << -1 << -3 << 8;
        QTest::newRow("size -9") << QByteArray() << QString() << -1 << -1 << -9 << 5;
        QTest::newRow("drop mid-file") << QByteArray() << QString() << -1 << 3000 << 0 << 5;
    }
    void upload()
    {
        QFETCH(QByteArray, area);
        QFETCH(QString, typed);
        QFETCH(int, replyLimit);
        QFETCH(int, dropAfter);
        QFETCH(int, sizeField);
        QFETCH(int, result);
        PanelPeer panel;
        QVERIFY(panel.listen(PanelAddress));
        // 7 is odd, so 256 bytes in a row all differ (byte 37 is 259 - 256 = 3). A lost or shifted
        // block therefore shows up in the comparison.
        QByteArray data(5000, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7);
        panel.script().uploadData = data;
        panel.script().passwordArea = area;
        panel.script().dropAfter = dropAfter;
        if (sizeField != 0) {
            panel.script().useSizeField = true;
            panel.script().sizeField = sizeField;
        }
        QTemporaryDir dir;
        const QString target = dir.filePath("up.db");
        // The target exists beforehand, so that a failed upload can be seen to leave it alone.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        UploadThread t;
        t.m_linkType = 1;
        t.m_ip = PanelAddress.toString();
        t.m_port = "12345";
        t.m_uploadType = 1;
        t.setFilePath(target);
        if (replyLimit >= 0)
            panel.script().replyLimit = replyLimit;
        QCOMPARE(runThread(&t, &pages, typed), result);
        QFile got(target);
        QVERIFY(got.open(QIODevice::ReadOnly));
        // In the row "drop mid-file" the panel leaves after 3000 of the 5000 bytes, and even then
        // no partial data may replace the old file.
        QCOMPARE(got.readAll(), result == 0 ? data : QByteArray("old"));
        QCOMPARE(panel.restarts(), result == 0 ? 1 : 0);
        // runThread stored the typed text here, and it has to be gone after the run, whether the
        // password was right or wrong.
        QVERIFY(pages.passwordAnswer.isEmpty());
        // This marker goes out in runs that get as far as the file data, so the dropped upload has
        // it although it fails. Refused sizes, short replies and wrong passwords end before it.
        QCOMPARE(panel.markers().contains("velmorav3.4prjok123456789abcdefg"), result == 0 || dropAfter >= 0);
    }

    void versionQuery_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QStringList>("fields");
        // Four fields are reported: a fifth is dropped and absent ones come as empty texts.
        // Without any slash there is nothing to split, and the empty list here stands for a
        // mismatch signal.
        QTest::newRow("five") << QByteArray("M/S/G/B/X") << QStringList{"M", "S", "G", "B"};
        QTest::newRow("two") << QByteArray("M/S") << QStringList{"M", "S", "", ""};
        QTest::newRow("none") << QByteArray("MSGB") << QStringList();
    }
    void versionQuery()
    {
        QFETCH(QByteArray, info);
        QFETCH(QStringList, fields);
        PanelPeer panel;
        QVERIFY(panel.listen(PanelAddress));
        panel.script().systemInfo = info;
        VersionThread t;
        t.m_linkType = 1;
        t.m_ip = PanelAddress.toString();
        t.m_port = "12345";
        QSignalSpy ver(&t, &VersionThread::sendVerInfo);
        QSignalSpy mismatch(&t, &VersionThread::sendVersionMismatch);
        // The returned code is not compared, as the outcome of a query lies in its two signals.
        runThread(&t, &pages);
        if (fields.isEmpty()) {
            QCOMPARE(mismatch.count(), 1);
            QCOMPARE(ver.count(), 0);
        } else {
            QCOMPARE(ver.count(), 1);
            QStringList got;
            for (const QVariant &v : ver.first())
                got << v.toString();
            QCOMPARE(got, fields);
        }
    }

    void firmware_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("result");
        QTest::newRow("answered") << false << 0;
        QTest::newRow("silent panel") << true << -1;
    }
    void firmware()
    {
        QFETCH(bool, silent);
        QFETCH(int, result);
        PanelPeer panel;
        QVERIFY(panel.listen(PanelAddress));
        panel.script().silent = silent;
        QTemporaryDir dir;
        QFile f(dir.filePath("fw"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, 'f'));
        f.close();
        FirmareThread t;
        t.m_linkType = 1;
        t.m_ip = PanelAddress.toString();
        t.m_port = "12345";
        t.m_firmwarePath = f.fileName();
        QCOMPARE(runThread(&t, &pages), result);
        if (result == 0) {
            QCOMPARE(panel.files().value(0), QByteArray(4000, 'f'));
            QCOMPARE(panel.restarts(), 1);
        } else {
            QCOMPARE(panel.restarts(), 0);
        }
    }

    // A stop ends the run with the cancelled result, and the other pages are enabled again.
    void stopWhileWaiting()
    {
        PanelPeer panel;
        QVERIFY(panel.listen(PanelAddress));
        // With the header never accepted the thread keeps trying, which leaves time for the stop.
        panel.script().headOkOnTry = 0;
        QTemporaryDir dir;
        QFile f(dir.filePath("s.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("splash");
        f.close();
        DownloadThread t;
        t.m_linkType = 1;
        t.m_ip = PanelAddress.toString();
        t.m_port = "12345";
        t.m_items = {{0, QString()}, {0, QString()}, {3, f.fileName()}};
        QSignalSpy enable(&t, SIGNAL(enableOthers(int, bool)));
        QSignalSpy errors(&t, SIGNAL(sendError(int)));
        t.start();
        // Waiting for the marker makes sure the stop meets a transfer under way, not a thread that
        // has yet to connect.
        QTRY_VERIFY(panel.markers().contains("velmorav3.4filehead123456789abcd"));
        t.requestStop();
        QVERIFY(t.wait(5000));
        QCoreApplication::processEvents();
        // Exactly one code: the stop must not be followed or preceded by an ordinary transfer
        // error.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), int(VLThread::StoppedResult));
        QCOMPARE(enable.last().at(1).toBool(), true);
    }
};

QTEST_MAIN(TransferThreadsTest)
#include "tst_transferthreads.moc"
