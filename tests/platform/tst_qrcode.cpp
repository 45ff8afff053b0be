// The QR code layer: codes made by libqrencode read back by zbar, in the size
// and colour asked for; pictures without a code, null pictures and oversized
// pictures.

#include "platform/qrcode.h"
#include "tests/support/fixture.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// Built during static initialisation, so before QTEST_MAIN creates the application object.
static const TestSupport::Fixture fixture;

class tst_QRCode : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void sizeAndColour();
    void nothingToRead_data();
    void nothingToRead();
    void largePictureIsScaledDown();
    void emptySizeMakesNothing();
};

void tst_QRCode::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("share code") << "https://cloud.velmora.example/share?c=7f3a9e01";
    QTest::newRow("digits") << "1234567890";
    QTest::newRow("one character") << "x";
    QTest::newRow("chinese") << "分享设备 维墨 SN01";
    // Needs far more modules than "x" in the same 200 x 200 pixels, so each module gets fewer
    // pixels.
    QTest::newRow("long") << QString(600, QLatin1Char('A'));
}

void tst_QRCode::roundTrip()
{
    QFETCH(QString, text);
    const QImage image = QRCode::makeQRcode(text, QSize(200, 200), QColor("#000000"));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(200, 200));
    QCOMPARE(QRCode::decodeImage(image, 4096), text);
}

void tst_QRCode::sizeAndColour()
{
    // Width and height differ although a code is square; the picture must still have the full size
    // asked for.
    const QImage image = QRCode::makeQRcode("abc", QSize(300, 200), QColor(Qt::darkBlue));
    QCOMPARE(image.size(), QSize(300, 200));
    bool sawColour = false;
    // Both loops test the flag, so the scan stops at the first pixel of exactly this colour.
    for (int y = 0; y < image.height() && !sawColour; ++y)
        for (int x = 0; x < image.width() && !sawColour; ++x)
            sawColour = image.pixelColor(x, y) == QColor(Qt::darkBlue);
    QVERIFY(sawColour);
    // A white quiet zone around the code.
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(QRCode::decodeImage(image), QStringLiteral("abc"));
}

void tst_QRCode::nothingToRead_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("null") << QImage();
    QImage white(120, 120, QImage::Format_RGB32);
    white.fill(Qt::white);
    QTest::newRow("white") << white;
    QImage lines = white;
    QPainter painter(&lines);
    // Fifteen black bars, 4 pixels wide with 4 white pixels between them: strong edges, yet no
    // code.
    for (int x = 0; x < 120; x += 8)
        painter.fillRect(x, 0, 4, 120, Qt::black);
    painter.end();
    QTest::newRow("stripes") << lines;
}

void tst_QRCode::nothingToRead()
{
    QFETCH(QImage, image);
    // QCOMPARE treats a null and an empty QString as equal, so either passes.
    QCOMPARE(QRCode::decodeImage(image, 4096), QString());
}

void tst_QRCode::largePictureIsScaledDown()
{
    QImage big(5000, 5000, QImage::Format_RGB32);
    big.fill(Qt::white);
    QPainter painter(&big);
    painter.drawImage(QRect(500, 500, 4000, 4000), QRCode::makeQRcode("big", QSize(400, 400)));
    painter.end();
    // The limit lies well below the picture's 5000 pixels. Shrunk to 1024 a side, the code would
    // still cover 4000 * 1024 / 5000, about 819 pixels.
    QCOMPARE(QRCode::decodeImage(big, 1024), QStringLiteral("big"));
}

void tst_QRCode::emptySizeMakesNothing()
{
    // An empty size gives a null picture, which callers can test with isNull().
    QVERIFY(QRCode::makeQRcode("abc", QSize(0, 0)).isNull());
}

QTEST_MAIN(tst_QRCode)
#include "tst_qrcode.moc"
