// The end of the HMI manager while a transfer thread still runs (a probe or
// a version query its dialog let go): the thread is stopped and ends while
// the application object is whole.

#include "tests/support/exitcheck.h"
#include "tests/support/fixture.h"

#include "vlthread.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>

static const TestSupport::Fixture fixture;

namespace {
// A transfer in one of its fixed pauses, which a stop cuts short.
class Pausing : public VLThread
{
public:
    std::atomic<bool> begun { false };

protected:
    void transfer() override
    {
        begun = true;
        pause(600000);
    }
};
} // namespace

class TestTransferExit : public QObject
{
    Q_OBJECT

private slots:
    void quitDuringATransfer();
};

void TestTransferExit::quitDuringATransfer()
{
    auto *transfer = new Pausing;
    connect(transfer, &QThread::finished, transfer, &QObject::deleteLater);
    transfer->start();
    QTRY_VERIFY(transfer->begun);
}

OSTREL_EXIT_CHECK_MAIN(QCoreApplication, TestTransferExit)

#include "tst_transferexit.moc"
