// The sign-in dialog's QR-code button: its picture reads as a QR code (three
// finder squares, light and dark modules), not as a dark square.

#include "tests/support/fixture.h"

#include "signin/logindialog.h"

#include <QImage>
#include <QPushButton>
#include <QTest>

static const TestSupport::Fixture fixture;

class TestQrSignInButton : public QObject
{
    Q_OBJECT

private slots:
    void looksLikeAQrCode()
    {
        LoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonQrCode"));
        QVERIFY(button);
        QVERIFY(button->isVisible());
        const QImage shown = button->grab().toImage().scaled(15, 15, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        auto dark = [&shown](int row, int column) { return qGray(shown.pixel(column, row)) < 128; };
        int darkModules = 0;
        for (int row = 0; row < 15; ++row) {
            for (int column = 0; column < 15; ++column)
                darkModules += dark(row, column);
        }
        QVERIFY2(darkModules > 15 * 15 / 4 && darkModules < 15 * 15 * 3 / 4, qPrintable(QString::number(darkModules)));
        // Each finder square: a dark ring, a light ring inside it, a dark core.
        for (const QPoint &corner : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 8)}) {
            const int r = corner.y();
            const int c = corner.x();
            QVERIFY(dark(r, c) && dark(r + 6, c + 6) && dark(r, c + 6) && dark(r + 6, c));
            QVERIFY(!dark(r + 1, c + 1) && !dark(r + 5, c + 5) && !dark(r + 1, c + 5) && !dark(r + 5, c + 1));
            QVERIFY(dark(r + 3, c + 3));
        }
    }
};

QTEST_MAIN(TestQrSignInButton)
#include "tst_qrsigninbutton.moc"
