#include "plcdriver.h"

using namespace plcdrv;

namespace {

struct Series
{
    const char *name;
    QByteArray testRequest;
    QByteArray statusRead;      // station 1
    QByteArray writeHead;       // function 16, one register at the companion address
};

Series xc() { return {"plcdrv_xc", hx("0103440000 0190FA"), hx("010344000001 90FA"), hx("0110442800 0102")}; }
Series xd() { return {"plcdrv_xd", hx("0103F5C00001B7FA"), withCrc(hx("0103F5C00001")), hx("0110F5E8000102")}; }

} // namespace

class TestThingetDrivers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void testedAtLoad();
    void frameCheck_data();
    void frameCheck();
    void testRequest();
    void passThrough_data();
    void passThrough();
    void downloadMode();
    void setPlcTypeDropsPartialFrame();
    void bufferIsBounded();

private:
    Driver &driver(const QByteArray &name) { return name == "plcdrv_xc" ? m_xc : m_xd; }
    Driver m_xc{QStringLiteral("plcdrv_xc")};
    Driver m_xd{QStringLiteral("plcdrv_xd")};
};

void TestThingetDrivers::initTestCase()
{
    QVERIFY2(m_xc.load(), qPrintable(m_xc.error()));
    QVERIFY2(m_xd.load(), qPrintable(m_xd.error()));
}

void TestThingetDrivers::testedAtLoad()
{
    // Download mode and tested at load: nothing to answer.
    QVERIFY(m_xc.recv(xc().statusRead).isEmpty());
    QVERIFY(m_xd.recv(xd().statusRead).isEmpty());
}

void TestThingetDrivers::frameCheck_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");
    QTest::newRow("status read") << hx("01034400000190FA") << 0;
    QTest::newRow("wrong checksum") << hx("01034400000190FB") << 2;
    QTest::newRow("checksum of nothing") << hx("FFFF") << 0;
    QTest::newRow("two other bytes") << hx("0103") << 2;
    QTest::newRow("one byte") << hx("01") << 2;
    QTest::newRow("empty") << QByteArray() << 2;
}

void TestThingetDrivers::frameCheck()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    for (Driver *d : {&m_xc, &m_xd}) {
        QCOMPARE(d->check(frame), result);
        QCOMPARE(d->answerCheck(frame), result);
    }
}

void TestThingetDrivers::testRequest()
{
    for (const Series &s : {xc(), xd()}) {
        Driver &d = driver(s.name);
        d.setType("1_station1");
        QList<QByteArray> list;
        QByteArray kind;
        QCOMPARE(d.getPlcTestRequre(list, kind), 0);
        QCOMPARE(list, QList<QByteArray>{s.testRequest});
        QVERIFY(kind.isEmpty());
        QByteArray bad = hx("010302000700 00");
        QCOMPARE(d.getPlcTestRequre(list, bad), 2);
        QCOMPARE(list.size(), 1);
        QByteArray empty;
        QCOMPARE(d.getPlcTestRequre(list, empty), 2);
        QByteArray good = hx("0103020007F986");
        QCOMPARE(d.getPlcTestRequre(list, good), 0);
        QVERIFY(list.isEmpty());
    }
}

void TestThingetDrivers::passThrough_data()
{
    QTest::addColumn<QByteArray>("series");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("results");

    for (const Series &s : {xc(), xd()}) {
        const QByteArray n(s.name);
        const QByteArray read = s.statusRead;
        const QByteArray write = withCrc(s.writeHead + hx("1234"));
        QTest::addRow("%s answered from the test answer, a write changes it", s.name)
            << n << QByteArray("1_station1") << hx("0103020007F986")
            << QList<QByteArray>{read, write, read}
            << QList<QByteArray>{hx("000100 0103020007F986"), hx("000002FF"), hx("000100 01030200 34B993")};
        QTest::addRow("%s other station read answered alike", s.name)
            << n << QByteArray("1_station2") << hx("0103020007F986")
            << QList<QByteArray>{withCrc(hx("02") + read.mid(1, 5))}
            << QList<QByteArray>{hx("000100 0103020007F986")};
        QTest::addRow("%s default status", s.name)
            << n << QByteArray("1_station1") << QByteArray()
            << QList<QByteArray>{read} << QList<QByteArray>{hx("000100 0103020002 3985")};
        QTest::addRow("%s split frame", s.name)
            << n << QByteArray("1_station1") << QByteArray()
            << QList<QByteArray>{read.left(3), read.mid(3)}
            << QList<QByteArray>{lengthError(), hx("000100 01030200023985")};
        QTest::addRow("%s short stored answer is not patched", s.name)
            << n << QByteArray("1_station1") << hx("018302C0F1")
            << QList<QByteArray>{write, read} << QList<QByteArray>{hx("000002FF"), hx("000100 018302C0F1")};
        QTest::addRow("%s write without its value", s.name)
            << n << QByteArray("1_station1") << hx("0103020007F986")
            << QList<QByteArray>{withCrc(s.writeHead.mid(1)), read}
            << QList<QByteArray>{hx("000002FF"), hx("000100 0103020007F986")};
        // The status read's hex text inside a frame, but between bytes.
        QTest::addRow("%s text off the byte boundary", s.name)
            << n << QByteArray("1_station1") << QByteArray()
            << QList<QByteArray>{withCrc(n == "plcdrv_xc" ? hx("0106A0344000001B") : hx("0106A03F5C00001B"))}
            << QList<QByteArray>{hx("000002FF")};
    }
    QTest::newRow("xc identity")
        << QByteArray("plcdrv_xc") << QByteArray("1_station1") << QByteArray()
        << QList<QByteArray>{hx("0111C02C")} << QList<QByteArray>{hx("000100 01110110FF00BC")};
    QTest::newRow("xd forwards identity")
        << QByteArray("plcdrv_xd") << QByteArray("1_station1") << QByteArray()
        << QList<QByteArray>{hx("0111C02C")} << QList<QByteArray>{hx("000002FF")};
    QTest::newRow("mode without separator")
        << QByteArray("plcdrv_xc") << QByteArray("1") << QByteArray()
        << QList<QByteArray>{hx("0111C02C")} << QList<QByteArray>{hx("000100 01110110FF00BC")};
    QTest::newRow("invalid bytes stay, a later frame is answered")
        << QByteArray("plcdrv_xc") << QByteArray("1_station1") << QByteArray()
        << QList<QByteArray>{hx("0103"), hx("0111C02C")}
        << QList<QByteArray>{lengthError(), hx("000100 01110110FF00BC")};
}

void TestThingetDrivers::passThrough()
{
    QFETCH(QByteArray, series);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, answer);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, results);
    Driver &d = driver(series);
    d.setType(type);
    if (!answer.isEmpty())
        QCOMPARE(d.passTest(answer), 0);
    for (int i = 0; i < chunks.size(); ++i) {
        const QList<QByteArray> r = d.recv(chunks.at(i));
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.first().toHex(' '), results.at(i).toHex(' '));
    }
}

void TestThingetDrivers::downloadMode()
{
    for (const Series &s : {xc(), xd()}) {
        Driver &d = driver(s.name);
        for (const QByteArray &type : {QByteArray("0_station1"), QByteArray("x_station1"), QByteArray("")}) {
            d.setType(type);
            QCOMPARE(d.recv(s.statusRead), QList<QByteArray>{hx("000001")});
            QCOMPARE(d.passTest(hx("0103020007F986")), 0);
            QVERIFY(d.recv(s.statusRead).isEmpty());
        }
    }
}

void TestThingetDrivers::setPlcTypeDropsPartialFrame()
{
    for (const Series &s : {xc(), xd()}) {
        Driver &d = driver(s.name);
        d.setType("1_station1");
        QCOMPARE(d.recv(s.statusRead.left(4)), QList<QByteArray>{lengthError()});
        d.setType("1_station1");
        QCOMPARE(d.recv(s.statusRead.mid(4)), QList<QByteArray>{lengthError()});
        // Completed from the buffer: the whole frame is written back for forwarding.
        d.setType("1_station1");
        const QByteArray other = withCrc(hx("0103 0010 0002"));
        QCOMPARE(d.recv(other.left(5)), QList<QByteArray>{lengthError()});
        QByteArray rest = other.mid(5);
        QCOMPARE(d.recvDataDownload(rest), QList<QByteArray>{hx("000002FF")});
        QCOMPARE(rest, other);
    }
}

void TestThingetDrivers::bufferIsBounded()
{
    for (const Series &s : {xc(), xd()}) {
        Driver &d = driver(s.name);
        d.setType("1_station1");
        QCOMPARE(d.recv(QByteArray(255, 'z')), QList<QByteArray>{lengthError()});
        QCOMPARE(d.recv(s.statusRead.left(3)), QList<QByteArray>{lengthError()});
        QByteArray rest = s.statusRead.mid(3);
        QCOMPARE(d.recvDataDownload(rest), QList<QByteArray>{hx("000100 01030200023985")});
        QCOMPARE(rest, s.statusRead);
    }
}

QTEST_APPLESS_MAIN(TestThingetDrivers)
#include "tst_thingetdrivers.moc"
