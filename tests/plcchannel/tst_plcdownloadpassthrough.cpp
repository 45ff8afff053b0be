/*
 * Plays the parties around the channel: a test writes bytes into the tool's serial end, the
 * scripted driver answers for the chunk, and the relay records what the channel sends and replies
 * as it was told. openChannel() brings these together, toolWrites() pushes one chunk through, and
 * recordsOf() shows what reached the relay. Scripts, reports and box answers have to be set before
 * the connect or write that uses them. Signals and socket data arrive while the event loop runs,
 * hence the QTRY and qWait calls. Tests that need no link build a local channel instead of using
 * the member.
 */
#include "channelrig.h"
#include "plcchannel/plcdowmloadprogress.h"
#include "tests/support/guitest.h"
#include "tests/widgets/kit/plaindrawing.h"

#include <QDataStream>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

// The main program's channel against the relay peer on loopback, with the
// scripted driver and a real virtual serial pair.
namespace {
const TestSupport::Fixture fixture;
}

class TestPLCDownloadPassThrough : public QObject
{
    Q_OBJECT
    QTemporaryDir folder;
    // Handed to prepareFolder() together with the program folder; both are removed when the test
    // object goes.
    QTemporaryDir runtime;
    PassThroughPeer *relay = nullptr;
    // Created by openChannel() or by the test itself and deleted in cleanup(), so a test must not
    // replace it without deleting the old one first.
    PLCDownloadPassThrough *channel = nullptr;
    // File descriptor of the tool's serial end, or -1 while none is open; cleanup() closes it only
    // when it is 0 or more.
    int tool = -1;

    // Up to HmiReady in download mode with the FX3U driver chosen.
    void openChannel(const QString &sn = QStringLiteral("VL002"))
    {
        channel = new PLCDownloadPassThrough(sn, QStringLiteral("tok"), this);
        channel->setWaits(ChannelRig::shortWaits());
        // The channel only asks to be closed by signal; its owner has to do the disconnecting, and
        // this connection takes that part.
        connect(channel, &PLCDownloadPassThrough::closeChannal, channel, &PLCDownloadPassThrough::disconnectDevice);
        // Part 2 of the link information is the model, FX3U in COM#Maker#FX3U#3. value() gives an
        // empty string when the text has fewer parts, where at() would be out of range.
        connect(channel, &PLCDownloadPassThrough::comInfo, channel, [this](const QString &info) {
            channel->setPlcType(info.split('#').value(2));
        });
        // The mode, kind and port are set before connecting, because the handshake already uses
        // them: port number 1 goes to the relay as COM1.
        channel->setBDownLoadCheck(true);
        channel->setChannelKind(0);
        channel->setLowerPortNumber(1);
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), PLCDownloadPassThrough::HmiReady, 5000);
        // COM30 is one end of the virtual pair, so it is opened only after the channel has
        // reported HmiReady.
        tool = ChannelRig::openTool("COM30");
        QVERIFY(tool >= 0);
    }

    void toolWrites(const QByteArray &bytes)
    {
        // Counted before the write, since the driver may be called before write() has even
        // returned.
        const int before = ChannelRig::driverCalls(folder.path());
        // The terminal layer passes a write on in pieces of 2048 bytes, and a
        // busy reader may read between two pieces: one piece is one read.
        QVERIFY(bytes.size() <= 2048);
        QCOMPARE(::write(tool, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        // Waiting for the driver ties one write to one driver call, so the n-th toolWrites() gets
        // the n-th answer of the script. Without it two writes could merge into one read and shift
        // the answers.
        QTRY_VERIFY_WITH_TIMEOUT(ChannelRig::driverCalls(folder.path()) > before, 15000);
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_plcdownloadpassthrough");
        QVERIFY(ChannelRig::prepareFolder(folder, runtime));
    }
    void init()
    {
        ChannelRig::script(folder.path(), "reset");
        relay = new PassThroughPeer(PassThroughPeer::RelayServer, this);
        QVERIFY(relay->listen(QHostAddress::LocalHost));
        ChannelRig::pointAtRelay(*relay);
    }
    void cleanup()
    {
        // The tool's end goes first, then the channel, then the relay: a relay deleted earlier
        // would look to a live channel like a lost connection. The virtual pairs go last, when
        // nobody uses them.
        if (tool >= 0)
            ::close(tool);
        // Tests without a tool leave this untouched, and a stale number could by then belong to
        // another open file.
        tool = -1;
        delete channel;
        channel = nullptr;
        delete relay;
        relay = nullptr;
        VirtualSerial::deleteAll();
    }

    // The opening record joins serial number and token with a colon, and the port request follows
    // as COM1. The model from the link information has chosen the driver by the time HmiReady is
    // reached.
    void handshake()
    {
        openChannel();
        QCOMPARE(relay->recordsOf("open"), QList<QByteArray>() << "VL002:tok");
        QCOMPARE(relay->recordsOf("COM"), QList<QByteArray>() << "COM1");
        QCOMPARE(channel->plcDriverName(), QString("PlcDrivers/plcdrv_test.so"));
        QCOMPARE(ChannelRig::lastType(folder.path()), QByteArray("0_station-1"));
        // A channel that is already connected refuses a second connect.
        QVERIFY(!channel->connectDevice());
        channel->disconnectDevice();
        // The close record travels over the socket, so it shows up some time after
        // disconnectDevice() returns.
        QTRY_VERIFY(relay->recordsOf("close").size() == 1);
        QTRY_COMPARE(channel->state(), PLCDownloadPassThrough::Idle);
    }

    // The token goes out in the opening line only, never into the log.
    void tokenNeverLogged()
    {
        // Held by pointer so that the capture can end before the checks, whose own failure
        // messages then go to the normal output.
        auto capture = std::make_unique<TestSupport::LogCapture>();
        channel = new PLCDownloadPassThrough("VL002", "s3cr3t-relay-token", this);
        channel->setWaits(ChannelRig::shortWaits());
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), PLCDownloadPassThrough::HmiReady, 5000);
        channel->disconnectDevice();
        // The lines are copied out before reset() destroys the capture.
        const QStringList captured = capture->lines();
        capture.reset();
        QCOMPARE(relay->recordsOf("open"), QList<QByteArray>() << "VL002:s3cr3t-relay-token");
        // An empty log would pass the filter check below without proving anything.
        QVERIFY(!captured.isEmpty());
        QVERIFY(captured.filter("s3cr3t").isEmpty());
    }

    // A lead element shorter than its header is an empty answer: logged, nothing sent.
    void leadShorterThanHeader()
    {
        openChannel();
        // Two bytes, where the headers in the other scripts have three.
        ChannelRig::script(folder.path(), "answers", "0100");
        // Must be registered before the write that causes the warnings; a registered message that
        // never comes fails the test as well.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("shorter than its header"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("return Empty"));
        toolWrites("chunk");
        // There is nothing to wait for when no answer is expected, so the read gives up after a
        // short limit.
        QCOMPARE(ChannelRig::readTool(tool, 1, 100), QByteArray());
        QVERIFY(relay->recordsOf("PLC").isEmpty());
        QVERIFY(relay->recordsOf("file").isEmpty());
    }

    // Serial number and token travel in one line as VL002:tok. A colon in the first would move the
    // border between them, and a line break in the second would end the line early, so
    // connectDevice() refuses both before any socket is opened.
    void unsafeLineFieldsRefused_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QString>("token");
        QTest::newRow("colon") << "VL:2" << "tok";
        QTest::newRow("newline token") << "VL2" << "tok\nSocketClose";
    }
    void unsafeLineFieldsRefused()
    {
        QFETCH(QString, sn);
        QFETCH(QString, token);
        PLCDownloadPassThrough c(sn, token);
        QSignalSpy errors(&c, &PLCDownloadPassThrough::error);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("holds"));
        QVERIFY(!c.connectDevice());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(c.state(), PLCDownloadPassThrough::Idle);
        // Lets the event loop run for a moment, so that a connection made by mistake would be
        // counted.
        QTest::qWait(50);
        QCOMPARE(relay->connectionCount(), 0);
    }

    // The first answer must hold the word ready. Of xxready with a split at 5 the first piece is
    // xxrea, which does not hold it, and the channel judges that piece without waiting for the
    // rest. An empty reply leaves the connect wait to end the attempt.
    void badFirstAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("split");
        QTest::addColumn<QString>("error");
        QTest::newRow("no ready") << QByteArray("refused") << 0 << QString("连接请求响应数据有误");
        QTest::newRow("ready cut") << QByteArray("xxready") << 5 << QString("连接请求响应数据有误");
        QTest::newRow("never answers") << QByteArray() << 0 << QString("连接超时");
    }
    void badFirstAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, split);
        QFETCH(QString, error);
        relay->setReadyReply(reply);
        // The relay must not go on to HmiReady by itself, or the outcome would not depend on the
        // reply alone.
        relay->setSendHmiReady(false);
        relay->setSplit(split);
        channel = new PLCDownloadPassThrough("VL002", "tok", this);
        auto w = ChannelRig::shortWaits();
        // Shortened for the row that never gets an answer and has to run into this wait.
        w.connect = 300;
        channel->setWaits(w);
        connect(channel, &PLCDownloadPassThrough::closeChannal, channel, &PLCDownloadPassThrough::disconnectDevice);
        // The spies are attached before connecting so that the first error cannot be missed.
        QSignalSpy errors(channel, &PLCDownloadPassThrough::error);
        QSignalSpy closes(channel, &PLCDownloadPassThrough::closeChannal);
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 15000);
        QCOMPARE(errors.at(0).at(0).toString(), error);
        // A failed opening reports one error and asks for closing once, not once per piece
        // received.
        QCOMPARE(closes.count(), 1);
        QVERIFY(channel->state() != PLCDownloadPassThrough::ChannelCreated);
    }

    void linkInformation_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("text");
        // The limit lies between these two rows: COM#M#X#3#1# has 12 bytes and is ignored, and one
        // more character makes 13 and is taken.
        QTest::newRow("12 bytes not taken") << QByteArray("COM#M#X#3#1#") << false << QString();
        QTest::newRow("13 bytes taken") << QByteArray("COM#M#X#3#1#0") << true << QString("COM#M#X#3#1#0");
        // The length 18 is given because the constructor would otherwise stop at the zero byte.
        // The text has 15 characters, followed by the bytes 0, 1 and 2, and the signal carries
        // just those 15.
        QTest::newRow("zero byte ends the text") << QByteArray("COM#M#X#3#1#0#0\0\1\2", 18) << true << QString("COM#M#X#3#1#0#0");
    }
    void linkInformation()
    {
        QFETCH(QByteArray, info);
        QFETCH(bool, taken);
        QFETCH(QString, text);
        relay->setLinkInfo(info);
        channel = new PLCDownloadPassThrough("VL002", "tok", this);
        channel->setWaits(ChannelRig::shortWaits());
        QSignalSpy infos(channel, &PLCDownloadPassThrough::comInfo);
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(relay->recordsOf("COM").size(), 1, 15000);
        // The COM record shows that the request arrived, not that the answer came back. For the
        // row that is not taken no signal marks the end, so a fixed pause has to do.
        QTest::qWait(100);
        QCOMPARE(channel->state(), taken ? PLCDownloadPassThrough::HmiReady : PLCDownloadPassThrough::ChannelCreated);
        QCOMPARE(infos.count(), taken ? 1 : 0);
        if (taken)
            QCOMPARE(infos.at(0).at(0).toString(), text);
    }

    // COM#NULL has 8 bytes, fewer than the 13 that link information needs, yet it is recognized
    // and reported in a message box. The channel stays in ChannelCreated.
    void comNullOutsideCapture()
    {
        relay->setLinkInfo("COM#NULL");
        channel = new PLCDownloadPassThrough("VL002", "tok", this);
        channel->setWaits(ChannelRig::shortWaits());
        TestSupport::ModalAnswerer answers;
        // The box is modal and blocks its caller, so the answer is armed before connecting.
        auto box = answers.acceptBox();
        QVERIFY(channel->connectDevice());
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 15000);
        QCOMPARE(box->text, QString("HMI COM Connected Error!"));
        QCOMPARE(channel->state(), PLCDownloadPassThrough::ChannelCreated);
    }

    // Every tagged message of a merged relay chunk reaches the tool, in order.
    void mergedPlcMessagesAllDelivered()
    {
        openChannel();
        // Switched on after the handshake, so that only the two PLC messages share a chunk. The
        // tag PLC# is stripped from both, which leaves abcd for the tool.
        relay->setMerge(true);
        relay->send("PLC#ab");
        relay->send("PLC#cd");
        QCOMPARE(ChannelRig::readTool(tool, 4), QByteArray("abcd"));
    }

    // Download mode: the driver marks the frames, the file goes to the relay,
    // whose reports drive the progress dialog to the reboot request.
    void downloadReachesRelay()
    {
        // The relay sends these reports after it has the file; the two RCV lines concern its
        // receiving, the two PLC lines the transfer that follows.
        relay->setFileReports({ "RCV_process#50", "RCV_process#100", "PLC_process#40", "PLC_process#100" });
        openChannel();
        // Semicolons separate the answers, one per write, and blanks separate the elements of an
        // answer, each starting with a three-byte header. The first write is recorded. The second
        // sends AA back to the tool and leaves its own chunk out of the file. The third also
        // leaves its chunk out but adds 11 22 33 44 from the further element. The fourth is
        // recorded and completes the file.
        ChannelRig::script(folder.path(), "answers",
                           "010000; 000102AA; 000002 00000011223344; 020000 000002FF");
        toolWrites(QByteArray(10, 'a'));
        toolWrites("query");
        QCOMPARE(ChannelRig::readTool(tool, 1), QByteArray("\xAA"));
        toolWrites("ignored");
        TestSupport::ModalAnswerer answers;
        // Armed before the last write, because the reports that lead to the box can come in as
        // soon as the file is out.
        auto box = answers.acceptBox();
        toolWrites(QByteArray(20, 'z'));
        QTRY_COMPARE_WITH_TIMEOUT(relay->recordsOf("file").size(), 1, 15000);
        // count, then records of 10 bytes, of 4 bytes (further element), of 20 bytes
        QByteArray expected;
        // QDataStream writes integers big-endian by default, and writeRawData() adds no length of
        // its own, so the lengths are written explicitly.
        QDataStream s(&expected, QIODevice::WriteOnly);
        s << qint32(3) << quint32(10);
        s.writeRawData(QByteArray(10, 'a').constData(), 10);
        s << quint32(4);
        s.writeRawData("\x11\x22\x33\x44", 4);
        s << quint32(20);
        s.writeRawData(QByteArray(20, 'z').constData(), 20);
        QCOMPARE(relay->lastFile(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(relay->recordsOf("reboot").size(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 15000);
        QCOMPARE(box->text, QString("下载完成后HMI自动重启，通道关闭。"));
        // The box announces that the channel closes, and the state follows once the event loop has
        // run the disconnect.
        QTRY_COMPARE(channel->state(), PLCDownloadPassThrough::Idle);
        // A second last frame without a passed test in between sends nothing.
        QCOMPARE(channel->isFileSent(), true);
    }

    // A 12 MB file, more than the socket takes at once (the rest is queued),
    // arrives whole and in order: the marked bytes at each record's start.
    void largeFileArrivesInOrder()
    {
        openChannel();
        const int zeros = 4000000;
        // FRAME is replaced by the bytes the tool wrote and ZEROS by that many zero bytes, so one
        // element becomes mark plus 4000000 zeros. This keeps the script short although the file
        // is large.
        const QByteArray el = "000000FRAMEZEROS" + QByteArray::number(zeros);
        // The lead element keeps its own chunk out of the file and the three further elements make
        // one record each. The last write is left out too, so the count stays 3.
        ChannelRig::script(folder.path(), "answers", "010002 " + el + " " + el + " " + el + "; 020002");
        toolWrites("mark");
        toolWrites("last");
        QTRY_COMPARE_WITH_TIMEOUT(relay->recordsOf("file").size(), 1, 10000);
        QByteArray expected;
        QDataStream s(&expected, QIODevice::WriteOnly);
        s << qint32(3);
        for (int i = 0; i < 3; ++i) {
            // 4000004 bytes per record. With the count and three length fields the whole file has
            // 4 + 3 * 4000008 = 12000028 bytes.
            s << quint32(4 + zeros);
            s.writeRawData("mark", 4);
            s.writeRawData(QByteArray(zeros, '\0').constData(), zeros);
        }
        const QByteArray got = relay->lastFile();
        QCOMPARE(got.size(), expected.size());
        // Compared with QVERIFY after the size check: a differing size is reported in numbers, and
        // megabytes of content are not formatted for a message.
        QVERIFY(got == expected);
        // The progress dialog is still the active modal widget here, because the relay was given
        // no reports that would finish the download.
        auto *dialog = qobject_cast<PlcDowmloadProgress *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->clientValue(), 100);
        QCOMPARE(dialog->clientText(), QString("客户端发送文件成功!"));
        dialog->close();
    }

    // An error report after 30 percent ends the download but not the channel: the link stays at
    // HmiReady and no reboot is requested.
    void receiveErrorResetsDialog()
    {
        relay->setFileReports({ "RCV_process#30", "RCV_error" });
        openChannel();
        ChannelRig::script(folder.path(), "answers", "010000; 020000");
        toolWrites("first");
        TestSupport::ModalAnswerer answers;
        // The error box opens on top of the progress dialog and must be accepted before that
        // dialog can close.
        auto box = answers.acceptBox();
        toolWrites("last");
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 15000);
        QCOMPARE(box->text, QString("HMI Recieve Error!"));
        // The dialog is reset and closed after the pause.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(channel->state(), PLCDownloadPassThrough::HmiReady);
        QVERIFY(relay->recordsOf("reboot").isEmpty());
    }

    // The panel's result text shows as it stands in the fetch line: markup
    // draws its characters, controls are replaced, and a long text keeps
    // the dialog on the screen.
    void panelResultShowsAsWritten_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("cut"); // elided, whole in the tool tip
        // Markup has to come out character for character, so the expected text equals the input.
        for (const QString &text : PlainDrawing::markupTexts())
            QTest::newRow(qPrintable(text)) << text.toUtf8() << text << false;
        const QString r(QChar::ReplacementCharacter);
        // The escape and the bell character each become one replacement character. The printable
        // rest of the sequence, [31m, stays as text.
        QTest::newRow("terminal controls") << QByteArray("\x1b[31mfailed\a 3") << (r + "[31mfailed" + r + " 3") << false;
        // Without a blank there is no place to break the line, so 1500 characters cannot be
        // wrapped and are elided instead.
        QTest::newRow("long without blanks") << QByteArray(1500, 'E') << QString(1500, QLatin1Char('E')) << true;
    }

    void panelResultShowsAsWritten()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, shown);
        QFETCH(bool, cut);
        // Set before the download, as the relay sends its reports in answer to the file.
        relay->setFileReports({ "PLC_result#" + result });
        openChannel();
        ChannelRig::script(folder.path(), "answers", "010000; 020000");
        toolWrites("first");
        toolWrites("last");
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PlcDowmloadProgress *>(QApplication::activeModalWidget()), 15000);
        auto *dialog = qobject_cast<PlcDowmloadProgress *>(QApplication::activeModalWidget());
        // fetchText() gives the whole text in the elided case too; what the label itself draws is
        // checked separately below.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->fetchText(), shown, 15000);
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("labelGetFile"));
        // A new text only posts a layout request. Delivering it now gives the label its final size
        // before the drawing and the position are examined.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The label draws its lines as plain text: broken at blanks, they
        // are the text itself.
        QTRY_COMPARE(PlainDrawing::differs(label, label->text()), QString());
        // An elided label no longer holds the whole text, so the tool tip must. Otherwise line
        // breaks were put in place of blanks, and turning them back has to give the original.
        if (cut)
            QCOMPARE(PlainDrawing::toolTipShows(label->toolTip()), shown);
        else
            QCOMPARE(QString(label->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')), shown);
        // The helper answers with an empty string when the label lies on the screen.
        QCOMPARE(PlainDrawing::offScreen(dialog, label), QString());
        dialog->close();
    }

    // Works on the dialog alone, without a channel. Stage 7 shows the plain caption of the
    // receiving row, and percentages are limited to 0 to 100: 250 becomes 100 and -5 becomes 0.
    void progressRows()
    {
        PlcDowmloadProgress p;
        p.setHmiStage(7);
        QCOMPARE(p.hmiText(), QString("HMI接收客户端文件："));
        p.setHmiStage(1);
        QCOMPARE(p.hmiText(), QString("HMI接收文件成功!"));
        p.setFetchFileStage(3);
        QCOMPARE(p.fetchText(), QString("正在获取PLC下载文件..."));
        p.setPlcProgress(250);
        QCOMPARE(p.plcValue(), 100);
        p.setClientProgress(-5);
        QCOMPARE(p.clientValue(), 0);
    }

    void relayVanishesMidDownload()
    {
        // The finished file has 2015 bytes, so a cut after 100 falls in the middle of the
        // transfer.
        relay->setDropAfterFileBytes(100);
        openChannel();
        ChannelRig::script(folder.path(), "answers", "010000; 020000");
        toolWrites(QByteArray(2000, 'a'));
        // Attached after the handshake, so that the count covers the download alone.
        QSignalSpy errors(channel, &PLCDownloadPassThrough::error);
        toolWrites("end");
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 5000);
        QVERIFY(errors.at(0).at(0).toString().startsWith("Socket错误："));
        QTRY_COMPARE(channel->state(), PLCDownloadPassThrough::Idle);
        // The collected file is whole, and the next create works.
        QFile collected(folder.filePath("PlCDownLoad.dat"));
        // Count field 4, then a length of 4 with 2000 bytes, then a length of 4 with the 3 bytes
        // of end: 2015 in all. The file on disk is complete before sending starts, so the lost
        // link does not shorten it.
        QCOMPARE(collected.size(), qint64(4 + 4 + 2000 + 4 + 3));
        // Zero switches the drop off, so that the second connection can live.
        relay->setDropAfterFileBytes(0);
        ::close(tool);
        // The same steps as in cleanup(), but with the relay kept. openChannel() overwrites both
        // members and needs the name COM30 to be free again.
        tool = -1;
        delete channel;
        channel = nullptr;
        VirtualSerial::deleteAll();
        openChannel();
    }

    void downloadFileNotCreated()
    {
        openChannel();
        QVERIFY(QDir(folder.path()).mkpath("blocked"));
        PLCDownloadPassThrough::setProgramFolder(folder.filePath("blocked"));
        QVERIFY(QDir(folder.filePath("blocked")).mkpath("PlCDownLoad.dat"));
        QDir(folder.filePath("blocked")).mkpath("PlcDrivers");
        ChannelRig::script(folder.path(), "answers", "010000; 020000");
        TestSupport::ModalAnswerer answers;
        auto box = answers.acceptBox();
        // The driver is resolved from the program folder: point it back.
        PLCDownloadPassThrough::setProgramFolder(folder.path());
        // An earlier download may have left the collected file here, and mkpath() cannot make a
        // folder where a file of that name stands.
        QFile::remove(folder.filePath("PlCDownLoad.dat"));
        // A folder under the file's name makes opening it for writing fail, whatever rights the
        // user has.
        QVERIFY(QDir(folder.path()).mkpath("PlCDownLoad.dat"));
        toolWrites("first");
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 15000);
        QCOMPARE(box->text, QString("open savefile error"));
        // With no file collected, the last frame has nothing to send, and the relay must not see a
        // file record.
        toolWrites("last");
        QTest::qWait(100);
        QCOMPARE(relay->recordsOf("file").size(), 0);
        // Removed again so that later downloads can create their file.
        QVERIFY(QDir(folder.path()).rmdir("PlCDownLoad.dat"));
    }

    // getPlcInfoReq() returns the driver's frames and starts the test in the same call, so
    // isPlcTesting() is already true before an answer can arrive. The relay's 0304 equals the
    // scripted answer, which ends the test with result 0.
    void plcTest()
    {
        openChannel();
        ChannelRig::script(folder.path(), "testFrames", "0102 0506");
        ChannelRig::script(folder.path(), "testAnswer", "0304");
        relay->setPlcResponder([](const QByteArray &) { return QByteArray::fromHex("0304"); });
        QSignalSpy result(channel, &PLCDownloadPassThrough::setPLCTestButton);
        QCOMPARE(channel->getPlcInfoReq().size(), 2);
        QVERIFY(channel->isPlcTesting());
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, 15000);
        QCOMPARE(result.at(0).at(0).toInt(), 0);
        QVERIFY(!channel->isPlcTesting());
        // Both frames arrive as separate records, in the order of the script.
        QCOMPARE(relay->recordsOf("PLC"), (QList<QByteArray>() << QByteArray::fromHex("0102") << QByteArray::fromHex("0506")));
    }

    // The relay answers ffff where the driver expects 0304. The mismatch is shown in a box but
    // does not end the test; that takes stopPlcTest().
    void plcTestBadAnswerThenStop()
    {
        openChannel();
        ChannelRig::script(folder.path(), "testFrames", "0102");
        ChannelRig::script(folder.path(), "testAnswer", "0304");
        relay->setPlcResponder([](const QByteArray &) { return QByteArray::fromHex("ffff"); });
        TestSupport::ModalAnswerer answers;
        auto box = answers.acceptBox();
        channel->getPlcInfoReq();
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 15000);
        QCOMPARE(box->text, QString("PLC 通信返回校验错误！"));
        QVERIFY(channel->isPlcTesting());
        // The assistant's wait ends the test; later PLC data reaches the tool again.
        channel->stopPlcTest();
        QVERIFY(!channel->isPlcTesting());
        // Outside a test, PLC data belongs to the tool and passes through without its tag.
        relay->send("PLC#hi");
        QCOMPARE(ChannelRig::readTool(tool, 2), QByteArray("hi"));
    }

    // With this driver kind the frames go out one after the other although the relay has no
    // responder and never answers.
    void timedPublishing()
    {
        openChannel();
        ChannelRig::script(folder.path(), "testFrames", "01 02 03");
        ChannelRig::script(folder.path(), "kind", "plc200");
        QCOMPARE(channel->getPlcInfoReq().size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(relay->recordsOf("PLC").size(), 3, 15000);
        // Further time to show that the frames are sent once and not repeated.
        QTest::qWait(100);
        QCOMPARE(relay->recordsOf("PLC").size(), 3);
        // Closing the channel ends the test.
        channel->disconnectDevice();
        QVERIFY(!channel->isPlcTesting());
    }

    // A line of device.bin counts when it has at least 12 comma-separated fields; field 4 is
    // looked for in the model and field 11 names the driver. The first line that fits decides, and
    // the default driver stays when none does.
    void driverLookup_data()
    {
        QTest::addColumn<QByteArray>("deviceBin");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("driver");
        const QString keep = "PlcDrivers/VelTrx.so";
        QTest::newRow("match") << QByteArray("1,M,x,FX3U,5,6,7,8,9,10,plcdrv_h3u,12\n") << "FX3U-32MT" << "PlcDrivers/plcdrv_h3u.so";
        QTest::newRow("case differs") << QByteArray("1,M,x,FX3U,5,6,7,8,9,10,plcdrv_h3u,12\n") << "fx3u-32mt" << keep;
        QTest::newRow("eleven fields") << QByteArray("1,M,x,FX3U,5,6,7,8,9,10,plcdrv_h3u\n") << "FX3U" << keep;
        // An empty field 4 fits any model, so the first line wins although the second names FX3U
        // exactly.
        QTest::newRow("empty field 4 first") << QByteArray("1,M,x,,5,6,7,8,9,10,any,12\n1,M,x,FX3U,5,6,7,8,9,10,h3u,12\n") << "FX3U" << "PlcDrivers/any.so";
        // A driver name with a path in it disqualifies its line and the search goes on. FX on the
        // next line fits FX3U, which gives ok_2.
        QTest::newRow("path in field 11") << QByteArray("1,M,x,FX3U,5,6,7,8,9,10,../evil,12\n1,M,x,FX,5,6,7,8,9,10,ok_2,12\n") << "FX3U" << "PlcDrivers/ok_2.so";
        QTest::newRow("short lines") << QByteArray("\n,,,\nFX3U\n") << "FX3U" << keep;
        // The text has 31 characters of 2 bytes each, hence 62, which leaves out the terminating
        // zero. The mark in front is the little-endian one, matching the memory layout of the
        // literal on such a machine.
        QTest::newRow("utf16 bom") << (QByteArray("\xff\xfe") + QByteArray::fromRawData(reinterpret_cast<const char *>(u"1,M,x,S7,5,6,7,8,9,10,s7drv,12\n"), 62)) << "S7-200" << "PlcDrivers/s7drv.so";
        // The literal is split after the mark because a hex escape takes in all hex digits that
        // follow, and the 1 would become part of it.
        QTest::newRow("utf8 bom") << QByteArray("\xef\xbb\xbf" "1,M,x,S7,5,6,7,8,9,10,s7u8,12\n") << "S7-200" << "PlcDrivers/s7u8.so";
    }
    void driverLookup()
    {
        QFETCH(QByteArray, deviceBin);
        QFETCH(QString, model);
        QFETCH(QString, driver);
        QTemporaryDir other;
        PLCDownloadPassThrough::setProgramFolder(other.path());
        QFile bin(other.filePath("device.bin"));
        QVERIFY(bin.open(QIODevice::WriteOnly));
        bin.write(deviceBin);
        bin.close();
        PLCDownloadPassThrough c("VL1", "t");
        // device.bin is read during this call, so the program folder may change afterwards without
        // affecting the result.
        c.setPlcType(model);
        // The program folder is static and shared by all channels. It is set back before the
        // comparison, because a failed QCOMPARE returns at once.
        PLCDownloadPassThrough::setProgramFolder(folder.path());
        QCOMPARE(c.plcDriverName(), driver);
        // Nothing is looked up in the working directory.
        PLCDownloadPassThrough qx("HMIQX9", "t");
        qx.setPlcType("FX3U");
        QCOMPARE(qx.plcDriverName(), QString("PlcDrivers/VelTrx.so"));
    }

    // The driver is found through device.bin but lacks two functions. A call to either logs the
    // missing name and returns an empty result, and the chunk passed in stays as it was.
    void driverMissingExports()
    {
        PLCDownloadPassThrough c("VL1", "t");
        c.setPlcType("TYPEONLY-1");
        QCOMPARE(c.plcDriverName(), QString("PlcDrivers/plcdrv_typeonly.so"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GetPlcTestRequre"));
        QVERIFY(c.getPlcInfoReq().isEmpty());
        QByteArray chunk("abc");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RecvDataDownload"));
        QVERIFY(c.RecvDataDownload(chunk).isEmpty());
        QCOMPARE(chunk, QByteArray("abc"));
    }

    void customFile()
    {
        openChannel();
        // Refused with -1 until custom files are allowed, even though the file exists; a missing
        // file gives -4 once they are.
        QCOMPARE(channel->sendTesmiraFile(folder.filePath("device.bin")), -1);
        channel->setCustomFileAllowed(true);
        QCOMPARE(channel->sendTesmiraFile(folder.filePath("missing.bin")), -4);
        // Time for a record to arrive, had one of the refused calls sent something.
        QTest::qWait(50);
        QCOMPARE(relay->recordsOf("custom").size(), 0);
        QFile empty(folder.filePath("empty.bin"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // An empty file can be opened, so the call returns 0 and the relay gets a record without
        // content, but the dialog reports the sending as failed.
        QCOMPARE(channel->sendTesmiraFile(empty.fileName()), 0);
        QTRY_COMPARE(relay->recordsOf("custom"), QList<QByteArray>() << QByteArray());
        auto *dialog = qobject_cast<PlcDowmloadProgress *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->clientText(), QString("客户端发送文件失败!"));
        dialog->close();
        QCOMPARE(channel->sendTesmiraFile(folder.filePath("device.bin")), 0);
        QFile bin(folder.filePath("device.bin"));
        QVERIFY(bin.open(QIODevice::ReadOnly));
        // The records add up over the test: entry 0 is the empty file, entry 1 this one.
        QTRY_COMPARE(relay->recordsOf("custom").size(), 2);
        QCOMPARE(relay->recordsOf("custom").at(1), bin.readAll());
        // The second send uses the same dialog object, so the pointer taken above still shows the
        // current texts.
        QCOMPARE(dialog->clientText(), QString("客户端发送文件成功!"));
        QCOMPARE(dialog->clientValue(), 100);
        dialog->close();
    }
};

QTEST_MAIN(TestPLCDownloadPassThrough)
#include "tst_plcdownloadpassthrough.moc"
