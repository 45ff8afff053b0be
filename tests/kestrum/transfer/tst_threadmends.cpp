// The link's reads, progress and socket handling, on real sockets and a pty:
// buffered TCP tails read without waiting, blocks read to their full count,
// USB reads of exactly what came, one progress report per percentage, a
// replaced socket closed, the version query without "-V", a password on a
// recipe template that fails the template without asking anyone, and stops
// that hold from start() on.

#include "downloadthread.h"
#include "transferhooks.h"
#include "transferpages.h"
#include "uploadthread.h"
#include "versionthread.h"
#include "vlthread.h"

#include "platform/usblink.h"
#include "tests/support/panelpeer.h"
#include "tests/support/waits.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A panel stand-in on its own thread (the link under test blocks the test's
// thread): each connection gets `serve`, called with the accepted descriptor.
class ThreadServer
{
public:
    explicit ThreadServer(std::function<void(int fd)> serve) : m_serve(std::move(serve))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        ::listen(m_fd, 8);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    continue;
                ++accepted;
                m_serve(c);
                ::close(c);
            }
        });
    }
    ~ThreadServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QString port() const { return QString::number(m_port); }
    std::atomic<int> accepted{0};

private:
    std::function<void(int)> m_serve;
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void writeAll(int fd, const QByteArray &b)
{
    ::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL);
}

QByteArray readSome(int fd, int count, int waitMs)
{
    QByteArray out;
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        char buf[65536];
        const ssize_t n = ::read(fd, buf, size_t(qMin<int>(int(sizeof buf), count - out.size())));
        if (n <= 0)
            break;
        out.append(buf, int(n));
    }
    return out;
}

// The link operations without a transfer of their own.
class Link : public VLThread
{
public:
    using VLThread::progress;
    using VLThread::resetProgress;
    void transfer() override {}
};

struct Pages : DownloadAnswers, UploadAnswers, FirmwareAnswers
{
};

// A block of 128 bytes beginning with text.
QByteArray block(const QByteArray &text)
{
    QByteArray b(128, '\0');
    memcpy(b.data(), text.constData(), size_t(qMin(128, text.size())));
    return b;
}

// Holds the peer's connection open, reading nothing, until released.
void hold(const std::atomic<bool> &release)
{
    for (int i = 0; i < 2000 && !release; ++i)
        QThread::msleep(10);
}

// Releases a holding peer when the test function ends, however it ends.
struct Release
{
    std::atomic<bool> &flag;
    ~Release() { flag = true; }
};

} // namespace

class ThreadMendsTest : public QObject
{
    Q_OBJECT
    Pages pages;

private slots:
    void initTestCase()
    {
        currentDownloadDlg = &pages;
        currentUploadDlg = &pages;
        currentFirmareDlg = &pages;
        VLThread::waits().connectMs = 1000;
        VLThread::waits().pausePercent = 5;
        VLThread::waits().queryMs = 400;
        VLThread::waits().usbAttemptMs = 10;
        UsbLink::setReadTimeout(500);
    }

    // A tail already buffered is read at once; a block split in two is read whole.
    void bufferedAndSplitReads()
    {
        ThreadServer server([](int fd) {
            QByteArray first(300, 'a');
            writeAll(fd, first);
            QThread::msleep(150);
            writeAll(fd, QByteArray(100, 'b'));
            QThread::msleep(150);
            writeAll(fd, QByteArray(100, 'c'));
            readSome(fd, 1, 3000);
        });
        VLThread::waits().readMs = 5000;
        Link link;
        link.m_linkType = 1;
        link.m_ip = "127.0.0.1";
        link.m_port = server.port();
        QVERIFY(link.connectDevice());
        for (int i = 0; i < 50 && link.m_socket->bytesAvailable() < 300; ++i)
            link.m_socket->waitForReadyRead(100);
        QCOMPARE(link.m_socket->bytesAvailable(), qint64(300));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(link.receiveData(128), QByteArray(128, 'a'));
        QCOMPARE(link.receiveData(172), QByteArray(172, 'a'));
        QVERIFY2(timer.elapsed() < 1000, QByteArray::number(timer.elapsed()).constData());
        // 100 'b' then 100 'c' arrive in two pieces: one read of 200 gets both.
        QCOMPARE(link.receiveData(200), QByteArray(100, 'b') + QByteArray(100, 'c'));
        link.m_socket->abort();
    }

    // Progress: one report per new percentage, whatever the chunk count.
    void progressOncePerPercent()
    {
        std::atomic<qint64> got{0};
        ThreadServer server([&got](int fd) { got += readSome(fd, 1 << 30, 1000).size(); });
        Link link;
        link.m_linkType = 1;
        link.m_ip = "127.0.0.1";
        link.m_port = server.port();
        QVERIFY(link.connectDevice());
        QSignalSpy spy(&link, &VLThread::sendFileSize);
        const QByteArray data(300000, 'x');
        QCOMPARE(link.sendInChunks(data, true), 0);
        QList<int> values;
        for (const auto &args : spy)
            values << args.at(0).toInt();
        QVERIFY(values.size() <= 101);
        QVERIFY(values.size() >= 100);
        for (int i = 1; i < values.size(); ++i)
            QVERIFY(values.at(i) > values.at(i - 1));
        QCOMPARE(values.last(), 100);
        // A 64-bit count: sizes past 2 GiB give percentages, not overflows.
        QSignalSpy big(&link, &VLThread::sendFileSize);
        link.resetProgress();
        link.progress(qint64(3) << 30, qint64(6) << 30, true);
        QCOMPARE(big.value(0).value(0).toInt(), 50);
        link.m_socket->abort();
        QTRY_COMPARE(got.load(), qint64(data.size()));
    }

    // A file sent from its device gives the panel the same bytes as the packet
    // built whole: head, data and, over USB, the checksum of both.
    void streamedPacketMatchesWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withChecksum");
        QTest::newRow("small, 128-byte chunks") << 100 << true;
        QTest::newRow("odd size, checksum cut by a chunk") << 5001 << true;
        QTest::newRow("large, tcp") << 300001 << false;
        QTest::newRow("large, checksum") << 300000 << true;
    }
    void streamedPacketMatchesWhole()
    {
        QFETCH(int, size);
        QFETCH(bool, withChecksum);
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char((unsigned(i) * 7919u) >> 3);
        const QByteArray head = VLThread::buildCommand("velmorav3.4filetransfer123456789");
        const QByteArray whole = withChecksum ? VLThread::appendChecksum(head + data) : head + data;
        const int total = whole.size();
        // What the panel receives from one send.
        auto received = [total](const std::function<int(Link &)> &send) {
            QByteArray got;
            std::atomic<bool> done{false};
            ThreadServer server([&](int fd) {
                got = readSome(fd, total, 1000);
                done = true;
            });
            Link link;
            link.m_linkType = 1;
            link.m_ip = "127.0.0.1";
            link.m_port = server.port();
            if (!link.connectDevice() || send(link) != 0)
                return QByteArray("send failed");
            for (int i = 0; i < 500 && !done; ++i)
                QThread::msleep(10);
            link.m_socket->abort();
            return done ? got : QByteArray("nothing received");
        };
        const QByteArray fromWhole = received([&](Link &link) { return link.sendInChunks(whole, true); });
        const QByteArray streamed = received([&](Link &link) {
            QBuffer source(&data);
            source.open(QIODevice::ReadOnly);
            return link.sendInChunks(head, &source, size, withChecksum, true);
        });
        QCOMPARE(fromWhole.size(), total);
        QVERIFY(fromWhole == whole);
        QCOMPARE(streamed.size(), total);
        QVERIFY(streamed == whole);

        // A source that ends before its size fails the send.
        ThreadServer server([](int fd) { readSome(fd, 1 << 30, 500); });
        Link link;
        link.m_linkType = 1;
        link.m_ip = "127.0.0.1";
        link.m_port = server.port();
        QVERIFY(link.connectDevice());
        QByteArray shorter = data.left(size / 2);
        QBuffer source(&shorter);
        source.open(QIODevice::ReadOnly);
        QCOMPARE(link.sendInChunks(head, &source, size, withChecksum, true), -1);
        link.m_socket->abort();
    }

    // connectDevice makes a new connection and closes the one it replaces.
    void replacedSocketIsClosed()
    {
        std::atomic<int> closedByPeer{0};
        ThreadServer server([&closedByPeer](int fd) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) > 0) {
                char c;
                if (::read(fd, &c, 1) == 0)
                    ++closedByPeer;
            }
        });
        Link link;
        link.m_linkType = 1;
        link.m_ip = "127.0.0.1";
        link.m_port = server.port();
        QVERIFY(link.connectDevice());
        QVERIFY(link.connectDevice());
        QTRY_COMPARE(closedByPeer.load(), 1);
        QTRY_COMPARE(server.accepted.load(), 2);
    }

    // Without "-V" in the reply no firmware number is reported.
    void versionWithoutV_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("number");
        QTest::newRow("number") << QByteArray("ABC-V6.20.33") << 62033;
        QTest::newRow("two parts") << QByteArray("A-V1.2-V9") << 12;
        QTest::newRow("no -V") << QByteArray("ABC6.20.33") << -1;
        QTest::newRow("empty after -V") << QByteArray("ABC-V") << 0;
    }
    void versionWithoutV()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, number);
        ThreadServer server([reply](int fd) {
            if (readSome(fd, 128, 2000).size() == 128) {
                QByteArray b(128, '\0');
                memcpy(b.data(), reply.constData(), size_t(reply.size()));
                writeAll(fd, b);
            }
            readSome(fd, 1, 1000);
        });
        Link link;
        link.m_linkType = 1;
        link.m_ip = "127.0.0.1";
        link.m_port = server.port();
        QVERIFY(link.connectDevice());
        QSignalSpy spy(&link, &VLThread::sendVersion);
        link.getVersion(1);
        if (number < 0) {
            QCOMPARE(spy.size(), 0);
        } else {
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), number);
        }
        link.m_socket->abort();
    }

    // The USB stand-in over a pty: bytes unchanged both ways, reads of exactly
    // what arrived, and the link held until its last holder lets go.
    void usbOverPty()
    {
        int master = -1, slave = -1;
        char name[128];
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        termios tio{};
        ::tcgetattr(master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
        UsbLink::setTransport(QString::fromLocal8Bit(name));
        Link link;
        link.m_linkType = 0;
        QVERIFY(link.connectDevice());
        QCOMPARE(UsbLink::holderCount(), 1);
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QCOMPARE(link.sendData(all), 0);
        QCOMPARE(readSome(master, 256, 1000), all);
        ::write(master, all.constData(), 50);
        const QByteArray got = link.receiveData(128);
        QCOMPARE(got, all.left(50));
        // A command frame as the panel sees it.
        const QByteArray frame = VLThread::buildUsbCommand("velmorav6.0getmodel123456789abcd");
        QCOMPARE(link.sendData(frame), 0);
        QCOMPARE(readSome(master, frame.size(), 1000), frame);
        // A second holder on another thread keeps the link up after the first lets go.
        std::atomic<bool> held{false}, release{false};
        std::thread other([&] {
            QuillonUsb_connect();
            held = true;
            while (!release)
                QThread::msleep(5);
            QuillonUsb_disconnect();
        });
        QTRY_VERIFY(held.load());
        QuillonUsb_disconnect();
        QCOMPARE(UsbLink::holderCount(), 1);
        release = true;
        other.join();
        QCOMPARE(UsbLink::holderCount(), 0);
        UsbLink::setTransport(QString());
        ::close(slave);
        ::close(master);
    }

    // A password on the recipe template fails the template; nobody is asked.
    void passwordOnRecipeTemplate()
    {
        PanelPeer panel;
        QVERIFY(panel.listen(QHostAddress("127.0.0.25")));
        panel.script().passwordArea = PanelPeer::layoutA("1234", "");
        panel.script().uploadData = QByteArray(200, 'r');
        int converted = 0;
        TransferHooks hooks;
        hooks.convertRecipe = [&converted](int, int, bool, const QString &, QString *) {
            ++converted;
            return QStringLiteral("CSV File Error!");
        };
        setTransferHooks(hooks);
        QTemporaryDir dir;
        QFile csv(dir.filePath("r.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("x");
        csv.close();
        DownloadThread t;
        t.m_linkType = 1;
        t.m_ip = "127.0.0.25";
        t.m_port = "12345";
        t.m_items = {{0, QString()}, {2, csv.fileName()}, {0, QString()}};
        QSignalSpy asked(&t, SIGNAL(sendPassword(QString, QString)));
        QSignalSpy enable(&t, SIGNAL(enableOthers(int, bool)));
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(t.isFinished(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(asked.size(), 0);
        QCOMPARE(converted, 1);
        QCOMPARE(enable.last().at(1).toBool(), true);
        QVERIFY(!QFile::exists(QDir::current().filePath("Kestrum_upLoadTmp.bin")));
        setTransferHooks(TransferHooks());
    }

    // A model is shown only from a reply of printable text; other bytes (a
    // peer that is not a panel) give no model, in the link probe and in the
    // project download's check alike.
    void modelOnlyFromModelText_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("shown");
        QTest::newRow("model and p") << QByteArray("VL-070RTp6.2") << "VL-070RT" << true;
        QTest::newRow("model and v") << QByteArray("ABvCD") << "AB" << true;
        QTest::newRow("zip archive") << QByteArray("PK\x03\x04\x14", 5) << "" << false;
        QTest::newRow("http reply") << QByteArray("HTTP/1.1 400 Bad Request\r\n") << "" << false;
        QTest::newRow("high bytes") << QByteArray("\xe4\xbd\xa0VL") << "" << false;
    }
    void modelOnlyFromModelText()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, model);
        QFETCH(bool, shown);
        ThreadServer server([reply](int fd) {
            for (int i = 0; i < 2 && readSome(fd, 128, 2000).size() == 128; ++i)
                writeAll(fd, block(reply));
        });
        Link link;
        link.m_linkType = 1;
        link.m_ip = "127.0.0.1";
        link.m_port = server.port();
        QVERIFY(link.connectDevice());
        QSignalSpy models(&link, &VLThread::sendModel);
        link.getModel(1);
        QCOMPARE(models.size(), shown ? 1 : 0);
        if (shown)
            QCOMPARE(models.at(0).at(0).toString(), model);
        link.m_socket->abort();

        DownloadThread download;
        download.m_linkType = 1;
        download.m_ip = "127.0.0.1";
        download.m_port = server.port();
        QVERIFY(download.connectDevice());
        QSignalSpy messages(&download, SIGNAL(sendMessage(QString)));
        QString found;
        int length = 0;
        QCOMPARE(download.queryModel(&found, &length), shown ? 1 : -1);
        QString said;
        for (const auto &args : messages)
            said += args.at(0).toString();
        QCOMPARE(said.contains(QStringLiteral("该HMI型号为：")), shown);
        if (shown)
            QCOMPARE(found, QString(model).replace('-', '+'));
        download.m_socket->abort();
    }

    // A stop while the thread waits on a stalled panel (a write that does not
    // drain, a read that does not come) takes effect at once and runs the end
    // steps: one result, the other pages enabled again, nothing more sent.
    void stopEndsPromptly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::newRow("download, writing") << "download" << int(VLThread::StoppedResult);
        QTest::newRow("download, asking the model") << "model" << int(VLThread::StoppedResult);
        QTest::newRow("upload, reading") << "upload" << int(VLThread::StoppedResult);
        QTest::newRow("version, reading") << "version" << int(VLThread::StoppedResult);
        QTest::newRow("firmware, reading") << "firmware" << 7;
    }
    void stopEndsPromptly()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        std::atomic<bool> release{false};
        std::atomic<bool> waiting{false};
        std::atomic<int> afterStop{-1};
        ThreadServer server([&](int fd) {
            if (kind == "download") {
                // A small receive window; the head is acknowledged, the data never read.
                const int small = 4096;
                ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                if (readSome(fd, 128, 3000).size() == 128)
                    writeAll(fd, block("velmorav3.4headok123456789abcdef"));
                waiting = true;
                hold(release);
                return;
            }
            if (kind == "upload") {
                readSome(fd, 128, 3000);
                QByteArray reply = block("x");
                reply[32] = char(0xA0);
                reply[33] = char(0x86);
                reply[34] = char(0x01); // 100000 bytes announced
                writeAll(fd, reply);
                readSome(fd, 128, 3000);
                writeAll(fd, QByteArray(128, '\0') + QByteArray(1500, 'd'));
            } else {
                // The version, the firmware header or the model question goes unanswered.
                readSome(fd, kind == "firmware" ? 138 : 128, 3000);
            }
            waiting = true;
            hold(release);
            // What reached the panel after the stop, up to the close.
            afterStop = readSome(fd, 1 << 20, 500).size();
        });
        const Release releaseAtEnd{release};
        QTemporaryDir dir;
        std::unique_ptr<VLThread> thread;
        int kindNumber = 0;
        if (kind == "download") {
            QFile splash(dir.filePath("s.bin"));
            QVERIFY(splash.open(QIODevice::WriteOnly));
            splash.write(QByteArray(16 << 20, 's'));
            splash.close();
            auto *t = new DownloadThread;
            t->m_items = {{0, QString()}, {0, QString()}, {3, splash.fileName()}};
            t->m_splashSelected = true;
            thread.reset(t);
            kindNumber = 1;
        } else if (kind == "model") {
            QFile project(dir.filePath("p.vlr"));
            QVERIFY(project.open(QIODevice::WriteOnly));
            project.write("VL+070RT project");
            project.close();
            auto *t = new DownloadThread;
            t->m_items = {{1, project.fileName()}, {0, QString()}, {0, QString()}};
            t->m_projectSelected = true;
            thread.reset(t);
            kindNumber = 1;
        } else if (kind == "upload") {
            auto *t = new UploadThread;
            t->m_uploadType = 1;
            t->setFilePath(dir.filePath("up.bin"));
            thread.reset(t);
            kindNumber = 2;
        } else if (kind == "version") {
            thread.reset(new VersionThread);
            kindNumber = 4;
        } else {
            QFile firmware(dir.filePath("fw"));
            QVERIFY(firmware.open(QIODevice::WriteOnly));
            firmware.write("firmware");
            firmware.close();
            auto *t = new FirmareThread;
            t->m_firmwarePath = firmware.fileName();
            thread.reset(t);
            kindNumber = 5;
        }
        thread->m_linkType = 1;
        thread->m_ip = "127.0.0.1";
        thread->m_port = server.port();
        // The link's own waits, as long as a real panel gets.
        struct Waits
        {
            const TransferWaits saved = VLThread::waits();
            ~Waits() { VLThread::waits() = saved; }
        } restoreWaits;
        VLThread::waits().readMs = 30000;
        VLThread::waits().queryMs = 2000;
        QSignalSpy errors(thread.get(), SIGNAL(sendError(int)));
        QSignalSpy enable(thread.get(), SIGNAL(enableOthers(int, bool)));
        QSignalSpy progress(thread.get(), SIGNAL(sendFileSize(int, bool)));
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), 10000);
        if (kind == "download") {
            // Stalled: the progress no longer moves.
            QTRY_VERIFY_WITH_TIMEOUT(progress.size() > 0, 10000);
            int seen = -1;
            for (int i = 0; i < 100 && seen != progress.size(); ++i) {
                seen = progress.size();
                QTest::qWait(300);
            }
            QVERIFY(progress.last().at(0).toInt() < 100);
        } else if (kind == "upload") {
            QTRY_VERIFY_WITH_TIMEOUT(progress.size() > 0, 10000);
        }
        QTest::qWait(100);
        QVERIFY(thread->isRunning());

        QElapsedTimer timer;
        timer.start();
        thread->requestStop();
        const bool stopped = thread->wait(1000);
        const qint64 took = timer.elapsed();
        if (!stopped)
            thread->wait(30000);
        QVERIFY2(stopped, "the stop did not end the thread within 1000 ms");
        qInfo("%s: stopped in %lld ms", qPrintable(kind), took);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), result);
        QCOMPARE(enable.last().at(0).toInt(), kindNumber);
        QCOMPARE(enable.last().at(1).toBool(), true);
        release = true;
        if (kind != "download")
            QTRY_COMPARE(afterStop.load(), 0);
    }

    // A stop given after start() holds though run() has not begun: held at
    // its start, each transaction ends as stopped; the next start clears the
    // stop again.
    void stopBeforeRunHolds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::newRow("download") << "download" << int(VLThread::StoppedResult);
        QTest::newRow("upload") << "upload" << int(VLThread::StoppedResult);
        QTest::newRow("version") << "version" << int(VLThread::StoppedResult);
        QTest::newRow("firmware") << "firmware" << 7;
    }
    void stopBeforeRunHolds()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        // A port nobody listens on: a transaction that is not stopped fails at once.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
        ::close(fd);

        QTemporaryDir dir;
        QSemaphore go;
        std::unique_ptr<VLThread> thread;
        if (kind == "download") {
            auto *t = new DownloadThread;
            t->m_items = {{1, dir.filePath("p.vlr")}, {0, QString()}, {0, QString()}};
            t->m_projectSelected = true;
            thread.reset(t);
        } else if (kind == "upload") {
            auto *t = new UploadThread;
            t->m_uploadType = 1;
            t->setFilePath(dir.filePath("up.bin"));
            thread.reset(t);
        } else if (kind == "version") {
            thread.reset(new VersionThread);
        } else {
            auto *t = new FirmareThread;
            t->m_firmwarePath = dir.filePath("fw");
            thread.reset(t);
        }
        thread->m_linkType = 1;
        thread->m_ip = "127.0.0.1";
        thread->m_port = QString::number(ntohs(sa.sin_port));
        // Emitted on the new thread just before run(): it waits there for go.
        connect(thread.get(), &QThread::started, thread.get(), [&go] { go.acquire(); }, Qt::DirectConnection);
        QSignalSpy errors(thread.get(), SIGNAL(sendError(int)));

        thread->start();
        thread->requestStop();
        go.release();
        QVERIFY(thread->wait(TestSupport::StateWaitMs));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), result);

        errors.clear();
        thread->start();
        go.release();
        QVERIFY(thread->wait(TestSupport::StateWaitMs));
        for (const QList<QVariant> &e : errors)
            QVERIFY(e.at(0).toInt() != result);
    }
};

QTEST_MAIN(ThreadMendsTest)
#include "tst_threadmends.moc"
