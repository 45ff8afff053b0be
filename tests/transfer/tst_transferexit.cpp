// The end of a program quit while file transfer threads still run, each
// ending while the application object is whole: a LAN project fetch waiting
// for the panel's reply is interrupted (its partial file removed, no box
// shown), the conversion of a received panel database is waited for.

#include "cloud/clientrequest.h"
#include "tests/support/cloudserver.h"
#include "tests/support/exitcheck.h"
#include "tests/support/fixture.h"
#include "tests/transfer/transfertest.h"
#include "transfer/netuploadconfig.h"
#include "transfer/receivefromdeviceoperator.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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

class TestTransferExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitDuringTheFetch();
    void quitDuringTheConversion();
};

void TestTransferExit::initTestCase()
{
    g_folder = new QTemporaryDir;
    QVERIFY(g_folder->isValid());
}

void TestTransferExit::quitDuringTheFetch()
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

// A VL history database received from a panel; its conversion waits for the
// file to settle (longer here than the end check waits) before it converts.
void TestTransferExit::quitDuringTheConversion()
{
    QTemporaryDir dir;
    TransferTest::signIn(dir.path());
    CloudServer server;
    QVERIFY(server.listen());
    ClientRequest::setHostName(server.baseUrl());
    const QString db = dir.filePath("served.db");
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "served");
        d.setDatabaseName(db);
        QVERIFY(d.open());
        QSqlQuery q(d);
        QVERIFY(q.exec("create table hisdata0(logtime text, v)"));
        QVERIFY(q.exec("insert into hisdata0 values('2024-01-01 00:00:00', 5)"));
        d.close();
    }
    QSqlDatabase::removeDatabase("served");
    server.setReply("inter/downloadFile", CloudReply::ok2({{"taskId", 21.0}}));
    server.setReply("dl/his.db", CloudReply::file("attachment; filename=his.db", TransferTest::readAll(db)));
    const QJsonObject done{{"deviceName", "panel"}, {"taskId", 21}, {"status", 100}, {"url", server.baseUrl() + "dl/his.db"}};
    server.setReply("inter/taskStatus", CloudReply::ok2({{"list", QJsonArray{done}}}));
    QVERIFY(QDir(g_folder->path()).mkpath("history"));
    auto *op = ReceiveFromDeviceOperator::create("VL0001", "History", g_folder->filePath("history/his.csv"), true, 1, 2);
    op->setPollInterval(50);
    op->setConverterWait(5000);
    bool converting = false;
    QObject context;
    connect(op, &FileProcessOperator::message, &context, [&converting](const QString &text) {
        converting = converting || text == QStringLiteral("正在转换文件");
    });
    QVERIFY(op->start());
    QTRY_VERIFY_WITH_TIMEOUT(converting, 15000);
}

int main(int argc, char *argv[])
{
    return TestSupport::ExitCheck::run<QApplication, TestTransferExit>(argc, argv, [] {
        QStringList failures;
        if (g_folder && QFileInfo::exists(g_folder->filePath("tmp.qxz.part")))
            failures << "the interrupted fetch left its partial file";
        if (g_panel >= 0)
            ::close(g_panel);
        delete g_folder;
        return failures;
    });
}

#include "tst_transferexit.moc"
