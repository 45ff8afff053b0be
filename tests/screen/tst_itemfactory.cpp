/*
 * Tests the item factory through its shared instance, then the shapes and the handles that edit
 * them. A numeric code goes into create(), and the resulting item and its clone are checked
 * against a table of names. The copy, handle and drag tests build shapes directly and read the
 * outcome from key points, rotation and child items. Registrations outlast a single test, so the
 * test that adds one drops it again with release().
 */
#include "screen/abstractitem.h"
#include "screen/edithandles.h"
#include "screen/itemfactory.h"
#include "screen/scene.h"
#include "screen/shapeitems.h"
#include "tests/support/fixture.h"

#include <QGraphicsScene>
#include <QTest>

#include <cmath>

static const TestSupport::Fixture fixture;

// The item factory's codes, the items' duplication and the edit handles.
class TestItemFactory : public QObject
{
    Q_OBJECT

private slots:
    void codes()
    {
        // Comparing lists checks length and order too, so types() must return the codes ascending.
        // A new kind has to be added both here and in everyKind_data(), and 25 must stay out
        // because unknownCodes() expects it to make nothing.
        const QList<int> expected{10,    11,    12,    13,    14,    15,    16,    17,   18,  19,  20,
                                  21,    22,    23,    24,    26,    100,   101,   105,  106, 107, 147,
                                  65551, 65552, 65553, 65554, 65555, 65556, 65561, 65562, 65563};
        QCOMPARE(ItemFactory::instance()->types(), expected);
    }

    // Every code makes an item whose type name is its class name.
    void everyKind_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        const QList<QPair<int, const char *>> kinds{
            {10, "BitButton"},       {11, "WordButton"},     {12, "ScreenButton"},   {13, "FunctionButton"},
            {14, "BitLamp"},         {15, "MultiStateLamp"}, {16, "MultiStateButton"}, {17, "NumberDisplay"},
            {18, "NumberInput"},     {19, "ASCIIDisplay"},   {20, "ASCIIInput"},     {21, "BarGraphic"},
            {22, "TimeDisplay"},     {23, "DateDisplay"},    {24, "WeekDisplay"},    {26, "PictureDisplay"},
            {100, "StaticPicture"},  {101, "GIFDisplay"},    {105, "Table"},         {106, "Scale"},
            {107, "StaticText"},     {147, "RegularPolygon"}, {65551, "Rect"},       {65552, "Ellipse"},
            {65553, "Line"},         {65554, "Polygon"},     {65555, "Foldline"},    {65556, "FreeLine"},
            {65561, "LineCircle"},   {65562, "RoundRect"},   {65563, "Arc"}};
        for (const auto &kind : kinds)
            QTest::newRow(kind.second) << kind.first << QString::fromLatin1(kind.second);
    }
    void everyKind()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QGraphicsScene scene;
        AbstractItem *item = ItemFactory::instance()->create(code, nullptr, &scene);
        QVERIFY(item);
        QCOMPARE(item->typeName(), name);
        QCOMPARE(item->className(), name);
        QCOMPARE(item->scene(), &scene);
        // With neither parent nor scene nobody owns the clone, hence the explicit delete; the
        // first item belongs to the scene.
        AbstractItem *twin = item->clone(nullptr, nullptr);
        QCOMPARE(twin->typeName(), name);
        delete twin;
    }

    void unknownCodes()
    {
        QVERIFY(!ItemFactory::instance()->create(25, nullptr, nullptr));
        QVERIFY(!ItemFactory::instance()->create(0, nullptr, nullptr));
        PItemConstructor ellipse = [](AbstractItem *p, QGraphicsScene *s) -> AbstractItem * { return new Ellipse(p, s); };
        QVERIFY(!ItemFactory::instance()->registerCreator(65553, ellipse)); // the first registration wins
        QCOMPARE(ItemFactory::instance()->create(65553, nullptr, nullptr)->typeName(), QString("Line"));
        QVERIFY(ItemFactory::instance()->registerCreator(30, ellipse));
        QVERIFY(ItemFactory::instance()->types().contains(30));
        // release() discards what was registered at run time, so the next instance() no longer
        // lists 30. Without it the extra code would stay in the shared factory for later tests.
        ItemFactory::instance()->release();
        QVERIFY(!ItemFactory::instance()->types().contains(30));
    }

    void copy()
    {
        Scene scene;
        auto *rect = new Rect(nullptr, &scene);
        rect->setKeyPoints({QPointF(0, 0), QPointF(40, 20)});
        rect->setID(9);
        rect->setPos(15, 25);
        rect->setZValue(3);
        rect->setRotation(30);
        auto *child = new Ellipse(rect, &scene);
        child->setKeyPoints({QPointF(0, 0), QPointF(5, 5)});
        // The state is set before the handles are made because reGenerateResizeItems() depends on
        // it: in handles() the Working state leaves a polygon with none.
        rect->setItemState(AbstractItem::Editing);
        rect->setItemSelected(true);
        rect->reGenerateResizeItems();
        // Proves that the source has handles, otherwise their absence from the twin would show
        // nothing.
        QVERIFY(!rect->resizeItems().isEmpty());
        AbstractItem *twin = rect->copy();
        QVERIFY(twin);
        QCOMPARE(twin->getID(), 9);
        QCOMPARE(twin->pos(), QPointF(15, 25));
        QCOMPARE(twin->zValue(), 4.0);
        QCOMPARE(twin->rotation(), 30.0);
        QCOMPARE(twin->getKeyPoints(), rect->getKeyPoints());
        QCOMPARE(twin->itemState(), 0); // not a property: not copied
        int children = 0;
        for (QGraphicsItem *c : twin->childItems()) {
            auto *a = qobject_cast<AbstractItem *>(c->toGraphicsObject());
            QVERIFY(a && !a->getIsDecoration()); // no edit handles
            ++children;
        }
        QCOMPARE(children, 1);
    }

    void handles()
    {
        Scene scene;
        auto *rect = new Rect(nullptr, &scene);
        rect->setKeyPoints({QPointF(0, 0), QPointF(100, 50)});
        rect->setItemState(AbstractItem::Editing);
        rect->reGenerateResizeItems();
        QCOMPARE(rect->resizeItems().size(), 9); // 4 edges, 4 corners, 1 rotate
        // Keyed by location, so the order of resizeItems() does not matter. A missing location
        // reads back as ArrowCursor, the zero value, and fails the comparisons.
        QMap<int, Qt::CursorShape> cursors;
        for (AbstractItem *h : rect->resizeItems()) {
            QCOMPARE(h->zValue(), rect->zValue() + 1.0);
            QVERIFY(h->getIsDecoration());
            if (auto *r = qobject_cast<ResizeItem *>(h))
                cursors.insert(r->location(), r->getEditingCursor().shape());
        }
        QCOMPARE(cursors.value(AbstractItem::TopMiddle), Qt::SizeVerCursor);
        QCOMPARE(cursors.value(AbstractItem::MiddleLeft), Qt::SizeHorCursor);
        QCOMPARE(cursors.value(AbstractItem::TopLeft), Qt::SizeFDiagCursor);
        QCOMPARE(cursors.value(AbstractItem::TopRight), Qt::SizeBDiagCursor);
        // A quarter turn about the centre brings the top edge to the side, so its vertical cursor
        // must become horizontal: the cursor depends on rotation as well as location.
        rect->rotate(90, QPointF(50, 25));
        for (AbstractItem *h : rect->resizeItems()) {
            auto *r = qobject_cast<ResizeItem *>(h);
            if (r && r->location() == AbstractItem::TopMiddle)
                QCOMPARE(r->getEditingCursor().shape(), Qt::SizeHorCursor);
        }
        rect->rotate(0, QPointF(50, 25));
        // Key-point handles only.
        auto *poly = new Polygon(nullptr, &scene);
        poly->setKeyPoints({QPointF(0, 0), QPointF(10, 0), QPointF(5, 8)});
        poly->setResizeStrategy(AbstractItem::KeyPointFloat);
        poly->setItemState(AbstractItem::Editing);
        poly->reGenerateResizeItems();
        QCOMPARE(poly->resizeItems().size(), 3);
        QCOMPARE(qobject_cast<KeyPointItem *>(poly->resizeItems().at(2))->keyPointIndex(), 2);
        poly->setItemState(AbstractItem::Working);
        poly->reGenerateResizeItems();
        QVERIFY(poly->resizeItems().isEmpty());
    }

    void rotateDrag_data()
    {
        QTest::addColumn<QPointF>("mouse");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<double>("rotation");
        // The rectangle is 100 by 50, so its centre is (50, 25), and angles run clockwise from
        // straight up. (150, 25) lies due right, giving 90; (50, 80) lies straight below, reported
        // as -180 and not 180; half a pixel from the centre leaves the rotation at 0.
        QTest::newRow("right") << QPointF(150, 25) << false << 90.0;
        QTest::newRow("below") << QPointF(50, 80) << false << -180.0;
        QTest::newRow("too close") << QPointF(50.5, 25) << false << 0.0;
        // This point is 100 from the centre at 50 degrees, about (126.6, -39.3). The cosine is
        // subtracted because y grows downward.
        QTest::newRow("shift snaps 50 to 45") << QPointF(50 + 100 * std::sin(50 * M_PI / 180), 25 - 100 * std::cos(50 * M_PI / 180)) << true << 45.0;
    }
    void rotateDrag()
    {
        QFETCH(QPointF, mouse);
        QFETCH(bool, shift);
        QFETCH(double, rotation);
        Scene scene;
        auto *rect = new Rect(nullptr, &scene);
        rect->setKeyPoints({QPointF(0, 0), QPointF(100, 50)});
        // Declared after the scene, so it is destroyed first and leaves the rectangle before the
        // scene deletes its items. In the other order the scene would delete an object on the
        // stack.
        RotateItem handle(rect, &scene, QSizeF(6, 6));
        handle.dragTo(mouse, shift);
        QVERIFY2(qAbs(rect->rotation() - rotation) < 1e-4, qPrintable(QString::number(rect->rotation())));
    }

    void resizeDrag()
    {
        Scene scene;
        auto *rect = new Rect(nullptr, &scene);
        rect->setKeyPoints({QPointF(0, 0), QPointF(100, 50)});
        ResizeItem right(rect, &scene, AbstractItem::Location(AbstractItem::MiddleRight), QSizeF(6, 6), ResizeItem::Rectangle);
        // The left edge is at x = 0, so -50.5 pulls the right edge across it. The shape flips:
        // mirrorX() turns true and the last key point, which began at x = 100, ends up negative.
        right.dragTo(QPointF(-50.5, 25), false); // past the left edge
        QVERIFY(right.mirrorX());
        QVERIFY(rect->getKeyPoints().last().x() < 0);
    }
};

QTEST_MAIN(TestItemFactory)
#include "tst_itemfactory.moc"
