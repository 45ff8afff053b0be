// The end of a program quit while a LAN project fetch waits for the panel's
// reply: the fetch is interrupted and ends while the application object is
// whole, its partial file removed, no box shown.

#include "tests/support/exitcheck.h"
#include "tests/support/fixture.h"

#include "transfer/netuploadconfig.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

static const TestSupport::Fixture fixture;

namespace {
// A panel that takes the connection (the kernel's backlog) and never
// answers; it stays until the process ends, so the fetch cannot end on a close.
int g_panel = -1;
QTemporaryDir *g_folder = nullptr;
} // namespace

class TestFetchExit : public QObject
{
    Q_OBJECT

private slots:
    void quitDuringTheFetch();
};

void TestFetchExit::quitDuringTheFetch()
{
    g_panel = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(g_panel >= 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(g_panel, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(g_panel, 4), 0);
    socklen_t length = sizeof address;
    QCOMPARE(::getsockname(g_panel, reinterpret_cast<sockaddr *>(&address), &length), 0);
    g_folder = new QTemporaryDir;
    auto *fetch = new NetUploadConfig("127.0.0.1", QString::number(ntohs(address.sin_port)), g_folder->path());
    fetch->setShowErrorBox(false);
    // A panel that pauses this long is still sending.
    fetch->setTimeouts(1000, 60000);
    // As the LAN row's fetch: the thread goes when it has finished.
    connect(fetch, &QThread::finished, fetch, &QObject::deleteLater);
    fetch->start();
    // Connected and asked: the partial file is there.
    QTRY_VERIFY(QFileInfo::exists(g_folder->filePath("tmp.qxz.part")));
}

int main(int argc, char *argv[])
{
    int result = 0;
    {
        QApplication app(argc, argv);
        TestSupport::ExitCheck::start();
        TestFetchExit test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    if (g_folder && QFileInfo::exists(g_folder->filePath("tmp.qxz.part"))) {
        std::fprintf(stderr, "FAIL!  : the interrupted fetch left its partial file\n");
        result = 1;
    }
    if (g_panel >= 0)
        ::close(g_panel);
    delete g_folder;
    return TestSupport::ExitCheck::finish(result);
}

#include "tst_fetchexit.moc"
