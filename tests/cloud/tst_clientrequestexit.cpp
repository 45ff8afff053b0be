// The end of a program that sent cloud requests: the shared access manager,
// and its HTTP thread, go while the application object is whole (a manager
// left to the application's children goes after the instance pointer is
// cleared, and its HTTP thread may still send an event through it).

#include "cloud/clientrequest.h"
#include "tests/support/cloudserver.h"
#include "tests/support/exitcheck.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

static const TestSupport::Fixture fixture;

class TestClientRequestExit : public QObject
{
    Q_OBJECT

private slots:
    void managerGoesWithTheApplication();
};

// A request through the shared manager leaves a kept-alive connection and
// the manager's HTTP thread; main() checks their end.
void TestClientRequestExit::managerGoesWithTheApplication()
{
    CloudServer server;
    QVERIFY(server.listen());
    ClientRequest::setHostName(server.baseUrl());
    server.setReply("inter/a", CloudReply::ok2());
    TestSupport::ExitCheck::watch(ClientRequest::sharedNetworkAccessManager(), "the shared access manager");
    ClientRequest *request = ClientRequest::post("inter/a", QByteArray(), {}, {}, false);
    QVERIFY(request);
    QSignalSpy success(request, &ClientRequest::requestSuccess);
    QVERIFY(success.wait(10000));
    QCOMPARE(server.connectionCount(), 1);
}

OSTREL_EXIT_CHECK_MAIN(QApplication, TestClientRequestExit)

#include "tst_clientrequestexit.moc"
