/*
 * Drives the picture items of the screen library with files made on the spot in one temporary
 * folder: a tiny GIF, a broken GIF, a FIFO and a PNG with a forged size. The tests set paths and
 * values, then check the resulting state, hosted widget or pixmap, and expect refused input to
 * leave the item as it was. ScreenPictures remembers results by path between calls, so the tests
 * use different file names.
 */
#include "devices/memoryblockvariable.h"
#include "screen/picturecache.h"
#include "screen/pictureitems.h"
#include "screen/scene.h"
#include "tests/screen/screentest.h"
#include "tests/support/fixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

static const TestSupport::Fixture fixture;

using namespace ScreenTest;

namespace {

// The smallest GIF: one white pixel.
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A PNG whose header claims width x height and whose data is cut off.
QByteArray hugePngHeader(quint32 width, quint32 height)
{
    // A real 1 x 1 PNG is encoded first, so its signature and header layout are valid; then only
    // width, height and header checksum are overwritten in place.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    // PNG stores numbers with the high byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
    auto put = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, width);
    put(20, height);
    // The header's CRC over "IHDR" and its 13 bytes; the pixel data then no longer fits.
    quint32 crc = 0xffffffffu;
    // Bytes 12 to 28 are the 4 type letters and the 13 header bytes. Without a matching checksum a
    // reader could reject the file as damaged before it looks at the size.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes.at(i));
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    put(29, crc ^ 0xffffffffu);
    return bytes;
}

} // namespace

class TestPictureItems : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void pictureDisplayFollowsValue()
    {
        // Declared before the item, so the item is destroyed first and the variable, a child of
        // owner, after it.
        QObject owner;
        int type = 0;
        auto *var = new MemoryBlockVariable(0, type, 1);
        var->setParent(&owner);
        PictureDisplay item(nullptr, nullptr);
        for (int i = 0; i < 3; ++i)
            item.assignProperty("flagDrawText", true, i);
        item.setStatusCount(3);
        item.setStatusType(0);
        item.setMonitorVar(var);
        // The fraction is dropped, not rounded: 2.9 gives state 2 and -1.5 gives -1. A number too
        // big for int, 1e300, also gives -1.
        var->setValue("2.9");
        QCOMPARE(item.state(), 2);
        var->setValue("-1.5");
        QCOMPARE(item.state(), -1);
        var->setValue("1e300");
        QCOMPARE(item.state(), -1);
        item.setStatusType(3);
        var->setValue("1");
        QCOMPARE(item.state(), -1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("PictureDisplay::setStatusCount: more states"));
        item.setStatusCount(1001);
        QCOMPARE(item.statusCount(), 3);
    }

    void pictureDisplaySwitches()
    {
        PictureDisplay item(nullptr, nullptr);
        item.setStatusCount(3);
        item.setAutoSwitchPeriod(1); // before the type: no timer yet
        item.setStatusType(2);
        QSignalSpy changed(&item, &AbstractItem::stateChanged);
        QTest::qWait(150);
        QCOMPARE(changed.count(), 0);
        // Set again now that the type is 2, the period starts the switching: with 3 states the
        // signals carry 1, 2, then 0 as the count wraps.
        item.setAutoSwitchPeriod(1);
        QTRY_COMPARE(changed.count(), 3);
        QCOMPARE(changed.at(0).first().toInt(), 1);
        QCOMPARE(changed.at(1).first().toInt(), 2);
        QCOMPARE(changed.at(2).first().toInt(), 0);
    }

    void gifHosting()
    {
        const QString gif = m_dir.path() + "/a.gif";
        QVERIFY(writeFile(gif, kGif));
        Scene scene;
        GIFDisplay item(nullptr, &scene);
        // The corner is at 0.5 and the side is 10.4; the widget below gets corner 1 and side 10,
        // as rounding to nearest gives, not the enclosing 0, 0, 11, 11.
        item.setKeyPoints({QPointF(0.5, 0.5), QPointF(10.9, 10.9)});
        QVERIFY(!item.widget());
        item.updateWidgetGeometry(); // nothing to fit yet
        item.setGifPath(gif);
        QCOMPARE(item.gifPath(), gif);
        QVERIFY(item.widget());
        QCOMPARE(item.widget()->geometry(), QRect(1, 1, 10, 10));
        QWidget *first = item.widget();
        item.setGifPath(gif); // the same path: no second movie
        QCOMPARE(item.widget(), first);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GIFDisplay::setGifPath: File not exist"));
        item.setGifPath(m_dir.path() + "/missing.gif");
        QCOMPARE(item.gifPath(), gif);
    }

    // A FIFO (or a device) never blocks: it is not opened at all.
    void fifoRefused()
    {
        const QString fifo = m_dir.path() + "/pipe.gif";
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        GIFDisplay item(nullptr, nullptr);
        QElapsedTimer clock;
        // One clock covers all three routes to the FIFO: the GIF item, the direct lookup and the
        // painting of a StaticPicture.
        clock.start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GIFDisplay::setGifPath: File not exist"));
        item.setGifPath(fifo);
        QCOMPARE(item.gifPath(), QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ScreenPictures: not a regular file"));
        QVERIFY(ScreenPictures::pixmap(fifo).isNull());
        Scene scene;
        auto *picture = new StaticPicture(nullptr, &scene);
        picture->setKeyPoints({QPointF(0, 0), QPointF(10, 10)});
        PictureVO vo;
        vo.setPath(fifo);
        picture->setPicture(vo);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no picture to draw"));
        render(&scene, QSize(10, 10));
        QVERIFY(clock.elapsed() < 5000);
    }

    // A picture over 16,384 pixels a side is refused before decoding, logged once.
    void hugePictureRefused()
    {
        const QString path = m_dir.path() + "/huge.png";
        QVERIFY(writeFile(path, hugePngHeader(20000, 20000)));
        TestSupport::LogCapture log;
        QVERIFY(ScreenPictures::pixmap(path).isNull());
        QVERIFY(ScreenPictures::pixmap(path).isNull());
        QVERIFY(ScreenPictures::pixmap(path).isNull());
        QCOMPARE(log.lines().filter("over 16384 pixels").size(), 1);
        GIFDisplay item(nullptr, nullptr);
        item.setGifPath(path);
        QCOMPARE(item.gifPath(), QString());
    }

    // A picture is decoded once, then taken from the cache.
    void decodedOnce()
    {
        const QString path = m_dir.path() + "/p.png";
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path));
        const QPixmap a = ScreenPictures::pixmap(path);
        const QPixmap b = ScreenPictures::pixmap(path);
        QVERIFY(!a.isNull());
        // Equal keys mean that both pixmaps share one decoded image. The null check above matters,
        // since two null pixmaps have equal keys as well.
        QCOMPARE(a.cacheKey(), b.cacheKey());
    }

    // A GIF that cannot be read restarts once per path, not without end.
    void badGifRestartsOnce()
    {
        const QString path = m_dir.path() + "/bad.gif";
        // Only the six signature bytes are right; everything after them is junk.
        QVERIFY(writeFile(path, QByteArray("GIF89a") + QByteArray(64, '\x7f')));
        // The counted lines are debug output of this category, so it is switched on before the
        // item exists and off after the inner block has destroyed it.
        QLoggingCategory::setFilterRules("ostrel.screen.debug=true");
        TestSupport::LogCapture log;
        {
            GIFDisplay item(nullptr, nullptr);
            item.setKeyPoints({QPointF(0, 0), QPointF(20, 20)});
            item.setGifPath(path);
            QTest::qWait(300);
        }
        QLoggingCategory::setFilterRules("ostrel.screen.debug=false");
        QVERIFY(log.lines().filter("GIFDisplay::updateMovieSize()").size() <= 4);
    }
};

QTEST_MAIN(TestPictureItems)
#include "tst_pictureitems.moc"
