/*
 * Checks how createFillBrush() turns a code, a rectangle and two colours into a QBrush: plain
 * patterns for 0 to 14, linear gradients for 15 to 24, a radial gradient for 25 and an empty brush
 * outside that range. It then checks adjustBrushToRect(), which refits the gradient of an existing
 * brush to another rectangle and leaves plain brushes alone. The gradient tests reach the geometry
 * through linearOf() and radialOf(), whose null result means that the brush is of another kind.
 */
#include "core/fillbrush.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTest>

namespace {

// Reference square for brushes made before their target rectangle is known; their gradient points
// are then fractions of width and height.
const QRectF kUnit(0, 0, 1, 1);

// Gives the linear gradient of a brush, or null. Style and gradient type are tested first because
// static_cast checks nothing. The pointer refers to data owned by the brush, so the brush has to
// outlive it.
const QLinearGradient *linearOf(const QBrush &brush)
{
    if (brush.style() != Qt::LinearGradientPattern || !brush.gradient()
        || brush.gradient()->type() != QGradient::LinearGradient)
        return nullptr;
    return static_cast<const QLinearGradient *>(brush.gradient());
}

const QRadialGradient *radialOf(const QBrush &brush)
{
    if (brush.style() != Qt::RadialGradientPattern || !brush.gradient()
        || brush.gradient()->type() != QGradient::RadialGradient)
        return nullptr;
    return static_cast<const QRadialGradient *>(brush.gradient());
}

} // namespace

class TestFillBrush : public QObject
{
    Q_OBJECT
private slots:
    void patterns_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("style");
        // Codes 0 to 14 equal the Qt::BrushStyle values. From 16 on they part: 16 is
        // RadialGradientPattern in Qt but a linear gradient here, so a plain cast would not do.
        QTest::newRow("none") << 0 << int(Qt::NoBrush);
        QTest::newRow("solid") << 1 << int(Qt::SolidPattern);
        QTest::newRow("dense1") << 2 << int(Qt::Dense1Pattern);
        QTest::newRow("dense7") << 8 << int(Qt::Dense7Pattern);
        QTest::newRow("horizontal") << 9 << int(Qt::HorPattern);
        QTest::newRow("diagonal cross") << 14 << int(Qt::DiagCrossPattern);
    }
    void patterns()
    {
        QFETCH(int, code);
        QFETCH(int, style);
        const QBrush brush = createFillBrush(code, QRectF(5, 5, 20, 20), Qt::red, Qt::blue);
        QCOMPARE(int(brush.style()), style);
        if (style != Qt::NoBrush)
            QCOMPARE(brush.color(), QColor(Qt::red));
        QCOMPARE(int(fillBrushStyle(code)), style);
        // createBrush() has to give the same brush as createFillBrush() for the same arguments.
        QCOMPARE(createBrush(code, QRectF(5, 5, 20, 20), Qt::red, Qt::blue), brush);
    }
    void solidIgnoresSecondColour()
    {
        QCOMPARE(createFillBrush(1, kUnit, Qt::red, Qt::green), createFillBrush(1, kUnit, Qt::red, Qt::blue));
    }
    void outOfRange_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("-1") << -1;
        QTest::newRow("26") << 26;
        QTest::newRow("1000") << 1000;
    }
    void outOfRange()
    {
        QFETCH(int, code);
        QCOMPARE(createFillBrush(code, kUnit, Qt::red, Qt::blue), QBrush());
        QCOMPARE(fillBrushStyle(code), Qt::NoBrush);
    }
    void gradientStyles()
    {
        for (int code = 15; code <= 22; ++code)
            QCOMPARE(fillBrushStyle(code), Qt::LinearGradientPattern);
        // The style is reported from the code alone. Codes 23 and 24 say radial here although
        // aliases() shows their brushes equal the linear ones of 19 and 21.
        for (int code = 23; code <= 25; ++code)
            QCOMPARE(fillBrushStyle(code), Qt::RadialGradientPattern);
    }

    // Codes come in pairs that share a direction, the odd one with two stops and the even one with
    // three. The right edge is 10 + 100 = 110 and the bottom 20 + 50 = 70, so 21 and 22 run from
    // the top right (110, 20) to the bottom left (10, 70).
    void linear_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<bool>("threeStops");
        // Rectangle (10, 20, 100, 50).
        QTest::newRow("15") << 15 << QPointF(10, 20) << QPointF(110, 20) << false;
        QTest::newRow("16") << 16 << QPointF(10, 20) << QPointF(110, 20) << true;
        QTest::newRow("17") << 17 << QPointF(10, 20) << QPointF(10, 70) << false;
        QTest::newRow("18") << 18 << QPointF(10, 20) << QPointF(10, 70) << true;
        QTest::newRow("19") << 19 << QPointF(10, 20) << QPointF(110, 70) << false;
        QTest::newRow("20") << 20 << QPointF(10, 20) << QPointF(110, 70) << true;
        QTest::newRow("21") << 21 << QPointF(110, 20) << QPointF(10, 70) << false;
        QTest::newRow("22") << 22 << QPointF(110, 20) << QPointF(10, 70) << true;
    }
    void linear()
    {
        QFETCH(int, code);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(bool, threeStops);
        const QColor c1(Qt::red), c2(Qt::blue);
        // Held in a variable because g points into it; a temporary would leave g dangling.
        const QBrush brush = createFillBrush(code, QRectF(10, 20, 100, 50), c1, c2);
        const QLinearGradient *g = linearOf(brush);
        QVERIFY(g);
        QCOMPARE(g->start(), start);
        QCOMPARE(g->finalStop(), end);
        QCOMPARE(g->spread(), QGradient::PadSpread);
        // In logical mode the points are real coordinates, not fractions of the painted shape, so
        // the rectangle has to be worked into them.
        QCOMPARE(g->coordinateMode(), QGradient::LogicalMode);
        // Two stops fade from the first colour to the second; three stops return to the first,
        // with the second in the middle.
        QGradientStops stops{{0, c1}, {1, c2}};
        if (threeStops)
            stops = {{0, c1}, {0.5, c2}, {1, c1}};
        QCOMPARE(g->stops(), stops);
    }
    void aliases()
    {
        const QRectF rect(3, 4, 30, 40);
        QCOMPARE(createFillBrush(23, rect, Qt::red, Qt::blue), createFillBrush(19, rect, Qt::red, Qt::blue));
        QCOMPARE(createFillBrush(24, rect, Qt::red, Qt::blue), createFillBrush(21, rect, Qt::red, Qt::blue));
    }
    void radial()
    {
        const QBrush brush = createFillBrush(25, QRectF(3, 4, 30, 40), Qt::red, Qt::blue);
        const QRadialGradient *g = radialOf(brush);
        QVERIFY(g);
        // Half the diagonal of the rectangle, sqrt(30² + 40²) / 2 = 25, so the circle reaches the
        // corners. The centre is (3 + 15, 4 + 20).
        QCOMPARE(g->radius(), 25.0);
        QCOMPARE(g->center(), QPointF(18, 24));
        QCOMPARE(g->focalPoint(), QPointF(18, 24));
        QCOMPARE(g->spread(), QGradient::PadSpread);
        // The order is reversed compared with the linear codes: the second colour sits at the
        // centre, the first at the rim.
        QCOMPARE(g->stops(), (QGradientStops{{0, QColor(Qt::blue)}, {1, QColor(Qt::red)}}));
    }
    void invalidColoursKept()
    {
        const QBrush brush = createFillBrush(15, kUnit, QColor(), QColor());
        QVERIFY(linearOf(brush));
        // An invalid colour is passed on as it is, not replaced by a default.
        QVERIFY(!linearOf(brush)->stops().first().second.isValid());
    }

    void adjustLinear_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::newRow("left to right") << 16 << QPointF(10, 10) << QPointF(110, 10);
        QTest::newRow("top to bottom") << 17 << QPointF(10, 10) << QPointF(10, 60);
        QTest::newRow("diagonal") << 19 << QPointF(10, 10) << QPointF(110, 60);
        // The unit start (1, 0) becomes (10 + 1 * 100, 10 + 0 * 50) = (110, 10), and the end (0,
        // 1) becomes (10, 60).
        QTest::newRow("anti-diagonal") << 21 << QPointF(110, 10) << QPointF(10, 60);
    }
    void adjustLinear()
    {
        QFETCH(int, code);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        const QRectF rect(10, 10, 100, 50);
        const QBrush style = createFillBrush(code, kUnit, Qt::red, Qt::blue);
        const QGradientStops stops = style.gradient()->stops();

        QBrush brush = style;
        // The brush is changed in place and also returned, so both results have to match.
        const QBrush returned = adjustBrushToRect(brush, rect);
        QCOMPARE(returned, brush);
        const QLinearGradient *g = linearOf(brush);
        QVERIFY(g);
        QCOMPARE(g->start(), start);
        QCOMPARE(g->finalStop(), end);
        QCOMPARE(g->stops(), stops);

        // Fitting again to the same rectangle changes nothing.
        QBrush again = brush;
        adjustBrushToRect(again, rect);
        QCOMPARE(again, brush);

        // The style brush the copy came from keeps the unit geometry.
        QCOMPARE(style, createFillBrush(code, kUnit, Qt::red, Qt::blue));
    }
    void adjustLinearBetweenRects()
    {
        // A brush fitted to one rectangle can be fitted to another.
        QBrush brush = createFillBrush(21, kUnit, Qt::red, Qt::blue);
        adjustBrushToRect(brush, QRectF(10, 10, 100, 50));
        // The points are now (110, 10) and (10, 60), no longer fractions. Scaling them as if they
        // were would put the start at x = 110 * 20 = 2200 instead of 20, so only the direction may
        // carry over.
        adjustBrushToRect(brush, QRectF(0, 0, 20, 30));
        QCOMPARE(linearOf(brush)->start(), QPointF(20, 0));
        QCOMPARE(linearOf(brush)->finalStop(), QPointF(0, 30));
    }
    void adjustRadial()
    {
        QBrush brush = createFillBrush(25, kUnit, Qt::red, Qt::blue);
        adjustBrushToRect(brush, QRectF(0, 0, 100, 100));
        const QRadialGradient *g = radialOf(brush);
        QVERIFY(g);
        QCOMPARE(g->center(), QPointF(50, 50));
        QCOMPARE(g->focalPoint(), QPointF(50, 50));
        // Half the diagonal of a 100 by 100 square, sqrt(20000) / 2, is irrational, hence the
        // tolerance.
        QVERIFY(qAbs(g->radius() - 70.7107) < 1e-3);
        QCOMPARE(g->stops(), (QGradientStops{{0, QColor(Qt::blue)}, {1, QColor(Qt::red)}}));
    }
    void adjustPatternUnchanged_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("none") << 0;
        QTest::newRow("solid") << 1;
        QTest::newRow("cross") << 11;
    }
    void adjustPatternUnchanged()
    {
        QFETCH(int, code);
        const QBrush original = createFillBrush(code, kUnit, Qt::red, Qt::blue);
        QBrush brush = original;
        QCOMPARE(adjustBrushToRect(brush, QRectF(10, 10, 100, 50)), original);
        QCOMPARE(brush, original);
    }
};

QTEST_GUILESS_MAIN(TestFillBrush)
#include "tst_fillbrush.moc"
