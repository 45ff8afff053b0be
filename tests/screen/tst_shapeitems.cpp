/*
 * Builds screen items in memory, draws them through a Scene into a QImage, and checks the result
 * by sampled pixels or against a reference image. Items made without a scene are checked by
 * geometry alone: key points, path elements and the bounding box of an arrow head. Out-of-range
 * input is checked by the warning it logs and the state it leaves behind. The helpers style() and
 * place() set up most items, so a test mostly states positions, points and colours, then calls
 * render() after the last setter.
 */
#include "screen/passiveitems.h"
#include "screen/scene.h"
#include "screen/shapeitems.h"
#include "tests/screen/screentest.h"
#include "tests/support/fixture.h"

#include <QRegularExpression>
#include <QTest>

// Built during static initialisation, so before the main function of QTEST_MAIN creates the
// application object.
static const TestSupport::Fixture fixture;

using namespace ScreenTest;

namespace {

// An invalid fill colour becomes a default QBrush, which has no brush style and paints nothing.
// Open lines pass QColor() for this.
ControlStyleVO style(const QColor &pen, const QColor &fill, double width = 1)
{
    ControlStyleVO s;
    s.setPen(QPen(QBrush(pen), width));
    s.setBrush(fill.isValid() ? QBrush(fill) : QBrush());
    return s;
}

// Points are relative to pos: a Rect at (10, 10) with points (0, 0) and (60, 40) covers x 10 to 70
// and y 10 to 50. The caller gets a plain pointer and the tests here never delete it.
template <typename T>
T *place(Scene *scene, const QPointF &pos, const QList<QPointF> &points, const ControlStyleVO &s)
{
    auto *item = new T(nullptr, scene);
    item->setStyle(s);
    item->setPos(pos);
    item->setKeyPoints(points);
    return item;
}

} // namespace

// Lines, closed shapes, static text, table and scale.
class TestShapeItems : public QObject
{
    Q_OBJECT

private slots:
    // One screen of every passive kind, against its reference image.
    void passiveScreen()
    {
        // The scene has the size of the rendered image, 320 by 200, so item coordinates can be
        // used directly as pixel coordinates in the checks below.
        Scene scene;
        scene.setWidth(320);
        scene.setHeight(200);
        scene.setBcgStyle(1);
        scene.setBcgColor(Color("255+255+255"));
        place<Rect>(&scene, QPointF(10, 10), {QPointF(0, 0), QPointF(60, 40)}, style(Qt::black, QColor(0, 120, 215)));
        auto *round = place<RoundRect>(&scene, QPointF(80, 10), {QPointF(0, 0), QPointF(60, 40)},
                                       style(Qt::darkGreen, QColor(120, 220, 120), 2));
        round->setXRadius(10);
        round->setYRadius(10);
        place<Ellipse>(&scene, QPointF(150, 10), {QPointF(0, 0), QPointF(60, 40)}, style(Qt::black, QColor(250, 200, 0)));
        auto *arc = place<Arc>(&scene, QPointF(220, 10), {QPointF(0, 0), QPointF(60, 40)}, style(Qt::black, QColor(200, 0, 0)));
        // The arc's box runs from (220, 10) to (280, 50) with its centre at (250, 30). An angle
        // from 0 spanning 90 covers the upper right quarter, so (265, 20) is filled and (235, 40)
        // is background.
        arc->setStartAngle(0);
        arc->setSpanAngle(90);
        place<Polygon>(&scene, QPointF(10, 60), {QPointF(0, 40), QPointF(30, 0), QPointF(60, 40)},
                       style(Qt::black, QColor(160, 0, 160)));
        auto *regular = place<RegularPolygon>(&scene, QPointF(80, 60), {QPointF(0, 0), QPointF(60, 40)},
                                              style(Qt::black, QColor(0, 160, 160)));
        regular->setSides(6);
        auto *line = place<Line>(&scene, QPointF(150, 60), {QPointF(0, 20), QPointF(60, 20)}, style(Qt::black, Qt::black, 2));
        line->setArrowType(1);
        line->redrawItem();
        auto *fold = place<Foldline>(&scene, QPointF(220, 60), {QPointF(0, 0), QPointF(30, 40), QPointF(60, 0)},
                                     style(Qt::blue, QColor(), 2));
        fold->setArrowType(2);
        place<LineCircle>(&scene, QPointF(10, 110), {QPointF(0, 40), QPointF(20, 0), QPointF(40, 80), QPointF(60, 40)},
                          style(Qt::red, QColor(), 2));
        auto *text = place<StaticText>(&scene, QPointF(80, 110), {QPointF(0, 0), QPointF(80, 30)},
                                       style(Qt::transparent, QColor(255, 255, 200)));
        text->setFlagDrawText(true);
        TextVO t;
        t.setText(QStringLiteral("温度 23"));
        t.setFont(testFont(16));
        t.setColor(QColor(0, 0, 0));
        text->setText(t);
        auto *table = place<Table>(&scene, QPointF(170, 110), {QPointF(0, 0), QPointF(90, 60)}, style(Qt::black, QColor()));
        // Replaces the empty brush that style() made from the invalid colour.
        table->setBrush(QBrush(QColor(230, 230, 255)));
        table->setHasFrame(true);
        table->setFrameColor(QColor("#000080"));
        table->setHorLine(true);
        table->setVerLine(true);
        table->setHorizontal(3);
        table->setVertical(3);
        table->setLineColor(QColor("red"));
        auto *scale = new Scale(nullptr, &scene);
        scale->setKeyPoints({QPointF(0, 0), QPointF(1, 1)});
        scale->setPointStart(QPointF(270, 110));
        scale->setPointEnd(QPointF(270, 190));
        scale->setDerection(2);
        scale->setScalLength(8);
        scale->setMajorSale(3);
        scale->setMinorSale(1);
        scale->setIfShowText(false);
        scale->setLineColor(Color("#000000"));
        scene.setMode(Scene::Working);
        const QImage image = render(&scene, QSize(320, 200));
        // The first two samples are the centres of their shapes: 10 + 30 and 10 + 20 for the
        // rectangle, 150 + 30 for the ellipse. A failed check returns at once, so a wrong colour
        // here is reported before the image comparison runs.
        QVERIFY(near(image.pixel(40, 30), QColor(0, 120, 215)));
        QVERIFY(near(image.pixel(180, 30), QColor(250, 200, 0)));
        QVERIFY(near(image.pixel(265, 20), QColor(200, 0, 0)));   // upper right quarter of the arc
        QVERIFY(near(image.pixel(235, 40), QColor(255, 255, 255))); // the lower left is empty
        QString report;
        QVERIFY2(matchesReference(image, "shapes_passive", &report), qPrintable(report));
    }

    void regularPolygon()
    {
        RegularPolygon item(nullptr, nullptr);
        item.setKeyPoints({QPointF(0, 0), QPointF(100, 50)});
        item.setSides(4);
        QCOMPARE(item.sides(), 4u);
        // After setSides() the key points are the corners themselves, not the two box points set
        // before. For four sides in 100 by 50 they start at the top middle and go clockwise around
        // the centre (50, 25).
        const QList<QPointF> corners = item.getKeyPoints();
        const QList<QPointF> expected{QPointF(50, 0), QPointF(100, 25), QPointF(50, 50), QPointF(0, 25)};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(qAbs(corners.at(i).x() - expected.at(i).x()) < 1e-9);
            QVERIFY(qAbs(corners.at(i).y() - expected.at(i).y()) < 1e-9);
        }
        // The centre is (0, 10) and the horizontal radius 0, so the first corner, the top one, is
        // (0, 0). QRectF calls such a rectangle empty but not null.
        item.setSides(3, QRectF(0, 0, 0, 20)); // a rectangle with one side counts
        QCOMPARE(item.getKeyPoints().first(), QPointF(0, 0));
    }

    void regularPolygonBounds_data()
    {
        QTest::addColumn<unsigned int>("sides");
        QTest::addColumn<QString>("warning");
        QTest::newRow("2") << 2u << "less than 3";
        QTest::newRow("1001") << 1001u << "more than";
        // The conversion wraps to the largest unsigned value, so a negative count meets the upper
        // limit and not the lower one.
        QTest::newRow("negative as unsigned") << unsigned(-1) << "more than";
    }
    void regularPolygonBounds()
    {
        QFETCH(unsigned int, sides);
        QFETCH(QString, warning);
        RegularPolygon item(nullptr, nullptr);
        item.setKeyPoints({QPointF(0, 0), QPointF(100, 50)});
        // Registered before the call that warns. QtTest also fails the test if the expected
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RegularPolygon::setSides: .*" + warning));
        item.setSides(sides);
        QCOMPARE(item.sides(), 2u);
        // 1000 is the largest accepted count, as the row with 1001 is refused. It also shows that
        // an item still takes a good value after a refused one.
        item.setSides(1000);
        QCOMPARE(item.sides(), 1000u);
    }

    void polygonRounding()
    {
        Polygon item(nullptr, nullptr);
        item.setKeyPoints({QPointF(10.4, 7.6), QPointF(20, 7.6), QPointF(15, 20)});
        // The path holds whole coordinates: 10.4 goes down to 10 and 7.6 up to 8.
        const QPainterPath path = item.painterPath();
        QCOMPARE(path.elementAt(0).x, 10.0);
        QCOMPARE(path.elementAt(0).y, 8.0);
    }

    void arrows_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<int>("type");
        QTest::addColumn<QRectF>("head");
        // The tip is the last point, (100, 50). A head 12 long and 12 wide gives x from 100 - 12 =
        // 88 and y from 50 - 6 = 44.
        QTest::newRow("triangle") << QList<QPointF>{QPointF(0, 50), QPointF(100, 50)} << 1 << QRectF(88, 44, 12, 12);
        // A lean of 0.3 over 100 must count as exactly vertical. Turning the head by that slope
        // would move its base sideways by about 12 * 0.003 = 0.036, far beyond the tolerance of
        // 1e-3.
        QTest::newRow("nearly vertical") << QList<QPointF>{QPointF(0.3, 0), QPointF(0, 100)} << 1 << QRectF(-6, 88, 12, 12);
        // The last two points are equal and give no direction, so it has to come from the point
        // before them. The box is the same as in the first row.
        QTest::newRow("repeated tip") << QList<QPointF>{QPointF(0, 50), QPointF(100, 50), QPointF(100, 50)} << 1
                                      << QRectF(88, 44, 12, 12);
        // The circle is centred on the tip: 100 - 7.5 = 92.5 and 50 - 7.5 = 42.5.
        QTest::newRow("circle, pen 3") << QList<QPointF>{QPointF(0, 50), QPointF(100, 50)} << 5 << QRectF(92.5, 42.5, 15, 15);
        QTest::newRow("type 7") << QList<QPointF>{QPointF(0, 50), QPointF(100, 50)} << 7 << QRectF();
    }
    void arrows()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(int, type);
        QFETCH(QRectF, head);
        Foldline line(nullptr, nullptr);
        line.setPen(QPen(QBrush(Qt::black), 3));
        line.setKeyPoints(points);
        line.setArrowType(type);
        // This path holds the head without the line, or the box would start at x 0 in most rows.
        const QRectF got = line.outlinePainterPath().boundingRect();
        QCOMPARE(got.isNull(), head.isNull());
        if (!head.isNull()) {
            QVERIFY2(qAbs(got.x() - head.x()) < 1e-3 && qAbs(got.width() - head.width()) < 1e-3
                         && qAbs(got.y() - head.y()) < 1e-3 && qAbs(got.height() - head.height()) < 1e-3,
                     qPrintable(QString("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        }
    }

    // An arrow on a point is logged once per item, not at every paint.
    void arrowOnPointOnce()
    {
        Scene scene;
        auto *line = place<Foldline>(&scene, QPointF(0, 0), {QPointF(5, 5), QPointF(5, 5)}, style(Qt::black, QColor()));
        line->setArrowType(1);
        // Capturing starts after the setters, so just the lines logged by the two renders are
        // counted.
        TestSupport::LogCapture log;
        render(&scene, QSize(20, 20));
        render(&scene, QSize(20, 20));
        QCOMPARE(log.lines().filter("can't add a arrow").size(), 1);
    }

    void lineCircle()
    {
        LineCircle curve(nullptr, nullptr);
        curve.setKeyPoints({QPointF(0, 0), QPointF(10, 10), QPointF(20, 0)});
        QCOMPARE(curve.painterPath().elementCount(), 4); // move, then one cubic (three elements)
        // Two more points do not add a second cubic: the path still has four elements.
        curve.setKeyPoints({QPointF(0, 0), QPointF(10, 10), QPointF(20, 0), QPointF(30, 0), QPointF(40, 0)});
        QCOMPARE(curve.painterPath().elementCount(), 4);
    }

    // Grid lines at the truncated steps; more rows than pixels are not drawn one by one.
    void tableGrid()
    {
        Scene scene;
        auto *table = place<Table>(&scene, QPointF(0, 0), {QPointF(0, 0), QPointF(100, 50)}, style(Qt::black, QColor()));
        table->setBrush(QBrush(Qt::white));
        table->setVerLine(true);
        table->setVertical(3);
        table->setLineColor(QColor(255, 0, 0));
        table->setLineType(7); // solid
        const QImage image = render(&scene, QSize(101, 51));
        // Three columns over a width of 100 are 33.33 apart, truncated to lines at 33 and 66. The
        // sample at 50 lies between them and must show the white fill.
        QVERIFY(near(image.pixel(33, 25), QColor(255, 0, 0), 90));
        QVERIFY(near(image.pixel(66, 25), QColor(255, 0, 0), 90));
        QVERIFY(near(image.pixel(50, 25), QColor(255, 255, 255)));
        table->setHorLine(true);
        // Still within a 32-bit int. The check is that the render comes back at all, so no pixel
        // is compared.
        table->setHorizontal(2000000000);
        render(&scene, QSize(101, 51)); // bounded by the pixel rows, returns at once
    }

    void scaleLabels()
    {
        Scene scene;
        scene.setWidth(60);
        scene.setHeight(220);
        auto *scale = new Scale(nullptr, &scene);
        scale->setKeyPoints({QPointF(0, 0), QPointF(1, 1)});
        scale->setPointStart(QPointF(10, 10));
        scale->setPointEnd(QPointF(10, 210));
        scale->setDerection(2);
        scale->setScalLength(10);
        scale->setMajorSale(5);
        scale->setMinorSale(4);
        scale->setMaxValue(100);
        scale->setMinValue(50);
        scale->setLineColor(Color("#ff0000"));
        const QImage image = render(&scene, QSize(60, 220));
        // Five major ticks leave four gaps of 200 / 4 = 50, giving y 10, 60, 110, 160 and 210.
        // Four minor ticks split a gap into five steps of 10, so one falls at y 70.
        QVERIFY(near(image.pixel(15, 60), QColor(255, 0, 0), 100));  // a major tick at y 60
        QVERIFY(near(image.pixel(12, 70), QColor(255, 0, 0), 100));  // a minor tick
        // Major ticks run from the axis at x 10 to x 20, minor ones to x 15. No background is set,
        // so x 17 on a minor row stays fully transparent.
        QCOMPARE(qAlpha(image.pixel(17, 70)), 0);                    // half as long
        // The product would be 10^12 ticks, more than a 32-bit int holds, so the item has to
        // notice it before drawing them.
        scale->setMajorSale(1000000);
        scale->setMinorSale(1000000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Scale::drawItem: too many ticks"));
        render(&scene, QSize(60, 220));
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in this source file.
// Without it the meta object would be missing at link time.
QTEST_MAIN(TestShapeItems)
#include "tst_shapeitems.moc"
