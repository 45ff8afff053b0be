// The backend window's loading and warning cards on a plain X server of the
// test's own (no compositing manager): the dialog around the rounded card is
// opaque, so its corners are not black on the screen, and the card itself is
// drawn in its dark blue.

#include "backendrig.h"

#include "platform/tunnelkit.h"
#include "tests/support/guitest.h"
#include "tests/widgets/kit/xserver.h"

#include <QGuiApplication>

namespace {

using TestSupport::isBlack;
using TestSupport::screenPixel;

const TestSupport::Fixture fixture;
QString g_startError;

// The dialog's four corners lie outside the card; its centre is on the card.
void probe(QDialog *dialog)
{
    QVERIFY(!dialog->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    for (const QPoint &at : {QPoint(1, 1), QPoint(dialog->width() - 2, 1), QPoint(1, dialog->height() - 2),
                             QPoint(dialog->width() - 2, dialog->height() - 2)}) {
        QTRY_VERIFY2_WITH_TIMEOUT(!isBlack(screenPixel(dialog, at)),
                                  qPrintable(QStringLiteral("%1,%2: %3")
                                                 .arg(at.x())
                                                 .arg(at.y())
                                                 .arg(screenPixel(dialog, at).name())),
                                  10000);
    }
    const QWidget *card = dialog->findChild<QWidget *>(QStringLiteral("loadingCard"));
    if (!card)
        card = dialog->findChild<QWidget *>(QStringLiteral("warnCard"));
    QVERIFY(card);
    const QPoint inside = card->geometry().topLeft() + QPoint(card->width() / 2, 4);
    QTRY_COMPARE_WITH_TIMEOUT(screenPixel(dialog, inside), QColor(0x0A, 0x19, 0x29), 10000);
}

} // namespace

using Pelcast::PLCDownloadAssistant;

class TestPlainCards : public QObject
{
    Q_OBJECT
    PLCDownloadAssistant *window = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY2(g_startError.isEmpty(), qPrintable(g_startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        TestSupport::Fixture::useSettings("tst_plaincards");
        TunnelKit::setConfigDirectory(fixture.programFolder());
        window = new PLCDownloadAssistant;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase() { delete window; }

    void loadingCardIsNotBlack()
    {
        window->showLoadingCard(QStringLiteral("温馨提示"), QStringLiteral("正在切换服务器..."), {});
        QDialog *card = PLCDownloadAssistant::loadingCard();
        QVERIFY(card);
        probe(card);
        PLCDownloadAssistant::closeLoadingCard();
    }

    void warningCardIsNotBlack()
    {
        TestSupport::ModalAnswerer answers(60000);
        answers.expect(
            [](QWidget *w) {
                probe(static_cast<QDialog *>(w));
                static_cast<QDialog *>(w)->accept();
            },
            BackendRig::isWarnCard);
        window->showWarnCard(QStringLiteral("温馨提示"), QStringLiteral("设备正常在线!!!!"));
        QVERIFY(answers.wait());
    }
};

int main(int argc, char **argv)
{
    TestSupport::XServer server;
    server.startForQt(&g_startError);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestPlainCards test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plaincards.moc"
