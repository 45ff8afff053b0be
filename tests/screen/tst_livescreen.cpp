/*
 * Builds one scene in code, binds items in it to the variables of a peer that plays the panel, and
 * checks both directions. initTestCase starts the panel, waits for the connection and builds the
 * scene once; the tests then share the scene, the view, the item map and the peer. Pushed values
 * must appear as item text, state or bar height, and mouse events must come back as setvalue
 * messages. The tests run in declaration order and leave their values behind, so showsPanelValues
 * has to come first: it relies on the starting values, which later tests change.
 */
#include "devices/memoryblockvariable.h"
#include "devices/variablemonitor.h"
#include "screen/buttonitems.h"
#include "screen/clockitems.h"
#include "screen/itemfactory.h"
#include "screen/lampitems.h"
#include "screen/numberitems.h"
#include "screen/passiveitems.h"
#include "screen/pictureitems.h"
#include "screen/scene.h"
#include "screen/shapeitems.h"
#include "screen/textitems.h"
#include "tests/screen/screentest.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "widgets/kit/inputdialog.h"

#include <QApplication>
#include <QGraphicsView>
#include <QJsonObject>
#include <QTest>

// A static object, so it is constructed before main() and thus before QTEST_MAIN creates the
// application object.
static const TestSupport::Fixture fixture;

using namespace ScreenTest;

namespace {

// These ids tie three places together: the rows the panel is started with, the values set on the
// peer, and the "id" field that setValues filters by.
enum Var { LampBit = 1, Word = 2, Real = 3, Chars = 4, Level = 5, Choice = 6, Momentary = 7, Entry = 8, Steps = 9 };

// Every text goes through testFont, since the texts are drawn into the image that is compared with
// the reference.
TextVO textOf(const QString &text, const QColor &color = Qt::black)
{
    TextVO t;
    t.setText(text);
    t.setFont(testFont(12));
    t.setColor(color);
    return t;
}

ControlStyleVO styleOf(const QColor &fill, const QColor &pen = Qt::black)
{
    ControlStyleVO s;
    s.setPen(QPen(pen));
    s.setBrush(QBrush(fill));
    return s;
}

// Returns the written values of one variable in the order receivedActions lists them, so a test
// can compare a whole history, such as {"1", "0"} for a press and its release.
// QJsonValue::toString() yields an empty string for a JSON number, so the values must arrive as
// strings to match.
QStringList setValues(const PanelVariablePeer &peer, int id)
{
    QStringList out;
    for (const QJsonObject &m : peer.receivedActions("setvalue")) {
        if (m.value("id").toInt() == id)
            out << m.value("value").toString();
    }
    return out;
}

} // namespace

// One screen holding every kind, built in code: it renders to its reference,
// shows what the panel pushes and sends its buttons' and inputs' writes back.
class TestLiveScreen : public QObject
{
    Q_OBJECT
    LivePanel m_panel;
    // Scene and view stay null until initTestCase creates them, so cleanupTestCase can delete both
    // even when the setup stopped early.
    Scene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    // Looked up with operator[], which inserts and returns a null pointer for an unknown name: a
    // misspelt name in a test ends in a null dereference, not in a failed check.
    QMap<QString, AbstractItem *> m_items;

    // Places an item by its position and gives it key points relative to that: QRectF(80, 10, 60,
    // 30) becomes position (80, 10) with key points (0, 0) and (60, 30). Callers static_cast the
    // result to the class they expect for the code, and nothing checks that cast, so code and
    // class must agree.
    AbstractItem *add(int code, const QString &name, const QRectF &r, const QColor &fill = QColor(230, 230, 230))
    {
        AbstractItem *item = ItemFactory::instance()->create(code, nullptr, m_scene);
        item->setPos(r.topLeft());
        item->setStyle(styleOf(fill));
        item->setKeyPoints({QPointF(0, 0), QPointF(r.width(), r.height())});
        item->setFlagDrawText(true);
        m_items.insert(name, item);
        return item;
    }

    // The events go to the viewport, because that is the widget of a QGraphicsView that receives
    // the mouse. The item's centre is therefore mapped from scene to viewport coordinates first.
    void clickItem(AbstractItem *item, int holdMs = 0)
    {
        const QPoint at = m_view->mapFromScene(item->sceneBoundingRect().center());
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // qWait keeps the event loop running during the hold, so timers and socket traffic go on
        // while the button is down.
        if (holdMs)
            QTest::qWait(holdMs);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

private slots:
    void initTestCase()
    {
        // The time is fixed before any item exists, so the time, date and week items draw the same
        // picture on every run.
        ScreenClock::setSource([] { return QDateTime(QDate(2026, 1, 4), QTime(9, 5, 7)); });
        // The second number of each row is repeated in the setVariable call for the same id below
        // (6 for Real, 7 for Chars, 0 for the others); keep the two in step.
        Rows rows;
        rows.add(LampBit, 0).add(Word, 0).add(Real, 6, 2).add(Chars, 7, 2).add(Level, 0).add(Choice, 0);
        rows.add(Momentary, 0).add(Entry, 0).add(Steps, 0);
        PanelVariablePeer &peer = m_panel.peer;
        peer.setVariable(LampBit, 0, "1");
        peer.setVariable(Word, 0, "12345");
        peer.setVariable(Real, 6, "3.14159");
        peer.setVariable(Chars, 7, "OK");
        peer.setVariable(Level, 0, "60");
        peer.setVariable(Choice, 0, "1");
        peer.setVariable(Momentary, 0, "0");
        peer.setVariable(Entry, 0, "0");
        peer.setVariable(Steps, 0, "10");
        QVERIFY(m_panel.start(rows));
        // The monitor may not exist yet on the first polls, so the pointer is tested before it is
        // asked about the socket.
        QTRY_VERIFY(m_panel.manager->monitor() && m_panel.manager->monitor()->isSocketConnected());

        m_scene = new Scene;
        m_scene->setWidth(400);
        m_scene->setHeight(240);
        m_scene->setBcgStyle(1);
        m_scene->setBcgColor(Color("250+250+250"));
        auto *bitButton = static_cast<BitButton *>(add(10, "bitButton", QRectF(10, 10, 60, 30)));
        // Set up this way the button writes "1" at the press and "0" at the release. Reading and
        // writing the same variable makes its state follow what the panel reports back.
        bitButton->setFunction(2);
        bitButton->setTouchEffect(1);
        bitButton->setWriteVar(m_panel.variable(Momentary));
        bitButton->setMonitorVar(m_panel.variable(Momentary));
        bitButton->assignProperty("text", QVariant::fromValue(textOf("OFF")), 0);
        bitButton->assignProperty("text", QVariant::fromValue(textOf("ON")), 1);
        auto *wordButton = static_cast<WordButton *>(add(11, "wordButton", QRectF(80, 10, 60, 30)));
        // With this function the constant is added to the current value: 10 becomes 15 at the
        // first click, well under the maximum of 100.
        wordButton->setFunction(4);
        wordButton->setConstValue("5");
        wordButton->setMaxnum("100");
        wordButton->setWriteVar(m_panel.variable(Steps));
        wordButton->setText(textOf("+5"));
        add(12, "screenButton", QRectF(150, 10, 60, 30))->setText(textOf(QStringLiteral("画面")));
        add(13, "functionButton", QRectF(220, 10, 60, 30))->setText(textOf("F"));
        auto *lamp = static_cast<BitLamp *>(add(14, "bitLamp", QRectF(290, 10, 30, 30)));
        lamp->assignProperty("style", QVariant::fromValue(styleOf(QColor(80, 80, 80))), 0);
        lamp->assignProperty("style", QVariant::fromValue(styleOf(QColor(0, 200, 0))), 1);
        lamp->setMonitorVar(m_panel.variable(LampBit));
        auto *multiLamp = static_cast<MultiStateLamp *>(add(15, "multiLamp", QRectF(330, 10, 30, 30)));
        // The fill depends on the state: 0 gives (0, 0, 255), 1 gives (100, 0, 155) and 2 gives
        // (200, 0, 55), so each state is distinct in the image.
        for (int i = 0; i < 3; ++i)
            multiLamp->assignProperty("style", QVariant::fromValue(styleOf(QColor(i * 100, 0, 255 - i * 100))), i);
        multiLamp->setMonitorVar(m_panel.variable(Choice));
        auto *multiButton = static_cast<MultiStateButton *>(add(16, "multiButton", QRectF(365, 10, 30, 30)));
        for (int i = 0; i < 3; ++i)
            multiButton->assignProperty("text", QVariant::fromValue(textOf(QString::number(i))), i);
        multiButton->setStatusCount(3);
        multiButton->setFunction(4);
        multiButton->setMonitorVar(m_panel.variable(Choice));
        multiButton->setWriteVar(m_panel.variable(Choice));
        auto *number = static_cast<NumberDisplay *>(add(17, "numberDisplay", QRectF(10, 50, 80, 30), Qt::white));
        number->setText(textOf(""));
        // Two decimal digits place the point inside the integer that the panel sends: "12345" is
        // shown as 123.45.
        number->setDecimalDigits(2);
        number->setMonitorVar(m_panel.variable(Word));
        auto *input = static_cast<NumberInput *>(add(18, "numberInput", QRectF(100, 50, 80, 30), Qt::white));
        input->setText(textOf(""));
        input->setLowerBound("0");
        input->setUpperBound("1000");
        input->setWriteVar(m_panel.variable(Entry));
        input->setMonitorVar(m_panel.variable(Entry));
        auto *ascii = static_cast<ASCIIDisplay *>(add(19, "asciiDisplay", QRectF(190, 50, 60, 30), Qt::white));
        ascii->setText(textOf(""));
        ascii->setMonitorVar(m_panel.variable(Chars));
        auto *asciiInput = static_cast<ASCIIInput *>(add(20, "asciiInput", QRectF(260, 50, 60, 30), Qt::white));
        asciiInput->setText(textOf(""));
        // Writes the variable that asciiDisplay monitors, so text typed here must show up on the
        // other item as well.
        asciiInput->setWriteVar(m_panel.variable(Chars));
        asciiInput->setMonitorVar(m_panel.variable(Chars));
        auto *bar = static_cast<BarGraphic *>(add(21, "bar", QRectF(330, 50, 60, 80), QColor(0, 150, 0)));
        bar->setBackGroundBrush(QBrush(QColor(220, 220, 220)));
        bar->setMaxValue(100);
        bar->setMonitorVar(m_panel.variable(Level));
        bar->setFlagDrawText(false);
        add(22, "time", QRectF(10, 90, 80, 30), Qt::white)->setText(textOf(""));
        auto *date = static_cast<DateDisplay *>(add(23, "date", QRectF(100, 90, 80, 30), Qt::white));
        date->setText(textOf(""));
        date->setFormat(1);
        date->setSeparator(2);
        add(24, "week", QRectF(190, 90, 60, 30), QColor(200, 200, 255));
        auto *pictures = static_cast<PictureDisplay *>(add(26, "pictureDisplay", QRectF(260, 90, 60, 30), QColor(255, 220, 220)));
        pictures->setStatusCount(2);
        pictures->setMonitorVar(m_panel.variable(LampBit));
        add(100, "staticPicture", QRectF(10, 130, 40, 40), QColor(255, 240, 200));
        add(101, "gif", QRectF(60, 130, 40, 40));
        auto *table = static_cast<Table *>(add(105, "table", QRectF(110, 130, 80, 40), QColor(240, 240, 255)));
        table->setHorLine(true);
        table->setVerLine(true);
        table->setHorizontal(2);
        table->setVertical(4);
        table->setLineColor(QColor("#404040"));
        auto *scale = static_cast<Scale *>(add(106, "scale", QRectF(200, 130, 1, 1)));
        scale->setPointStart(QPointF(200, 170));
        scale->setPointEnd(QPointF(320, 170));
        scale->setDerection(3);
        scale->setScalLength(6);
        scale->setMajorSale(4);
        scale->setLineColor(Color("#000000"));
        scale->setIfShowText(false);
        add(107, "staticText", QRectF(10, 180, 90, 25), QColor(255, 255, 200))->setText(textOf(QStringLiteral("静态文本")));
        static_cast<RegularPolygon *>(add(147, "regularPolygon", QRectF(110, 180, 40, 40), QColor(0, 160, 160)))->setSides(5);
        add(65551, "rect", QRectF(160, 180, 40, 40), QColor(0, 120, 215));
        add(65552, "ellipse", QRectF(210, 180, 40, 40), QColor(250, 200, 0));
        add(65553, "line", QRectF(260, 180, 40, 40));
        // This polygon and the next open shapes pass a 1 by 1 rect for the position alone, then
        // replace the key points add() gave them with their own.
        add(65554, "polygon", QRectF(310, 180, 1, 1))->setKeyPoints({QPointF(0, 40), QPointF(20, 0), QPointF(40, 40)});
        add(65555, "foldline", QRectF(360, 180, 1, 1))->setKeyPoints({QPointF(0, 0), QPointF(15, 40), QPointF(30, 0)});
        add(65556, "freeline", QRectF(10, 210, 1, 1))->setKeyPoints({QPointF(0, 0), QPointF(30, 20), QPointF(60, 5)});
        add(65561, "lineCircle", QRectF(80, 210, 1, 1))->setKeyPoints({QPointF(0, 20), QPointF(10, 0), QPointF(20, 30)});
        static_cast<RoundRect *>(add(65562, "roundRect", QRectF(330, 140, 60, 30), QColor(120, 220, 120)))->setXRadius(8);
        auto *arc = static_cast<Arc *>(add(65563, "arc", QRectF(200, 135, 30, 30), QColor(200, 0, 0)));
        arc->setSpanAngle(270);
        // The map keeps one entry per name, so a name used twice would replace an item and make
        // this count fall short.
        QCOMPARE(m_items.size(), 31);
        for (AbstractItem *item : m_items) {
            // add() gives every item a filled brush. These two kinds get an empty one, which
            // paints nothing, so only their outlines are drawn.
            if (qobject_cast<Foldline *>(item) || qobject_cast<LineCircle *>(item))
                item->setBrush(QBrush());
        }
        m_scene->setMode(Scene::Working);
        m_view = new QGraphicsView(m_scene);
        // Without a frame, a 400 by 240 view has a viewport of exactly the scene's size, so scene
        // points map one to one and nothing scrolls.
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->resize(400, 240);
        m_view->setSceneRect(0, 0, 400, 240);
        m_view->show();
        QApplication::setActiveWindow(m_view);
        QVERIFY(QTest::qWaitForWindowActive(m_view));
    }

    void cleanupTestCase()
    {
        // The view goes first because it still refers to the scene; deleting the scene then
        // deletes the items in it, so m_items must not be used after this.
        delete m_view;
        delete m_scene;
        ScreenClock::setSource({});
    }

    // What the panel pushed is on the screen.
    void showsPanelValues()
    {
        // Values arrive over a socket, so these checks poll until they match. Waiting for them
        // also lets the picture settle before it is rendered below.
        QTRY_COMPARE(m_items["numberDisplay"]->getText().getText(), QString("123.45"));
        QTRY_COMPARE(m_items["bitLamp"]->state(), 1);
        QTRY_COMPARE(m_items["multiLamp"]->state(), 1);
        QTRY_COMPARE(m_items["asciiDisplay"]->getText().getText(), QString("OK"));
        QTRY_COMPARE(m_items["pictureDisplay"]->state(), 1);
        // Level is 60 of a maximum of 100 and the item is 80 high: the bar is 80 * 60 / 100 = 48
        // high and starts at 80 - 48 = 32, growing from the bottom.
        QCOMPARE(static_cast<BarGraphic *>(m_items["bar"])->barRect(), QRectF(0, 32, 60, 48));
        const QImage image = render(m_scene, QSize(400, 240));
        QString report;
        QVERIFY2(matchesReference(image, "live_screen", &report), qPrintable(report));
        // A new value pushed later.
        m_panel.peer.setVariable(Word, 0, "-5");
        m_panel.peer.pushValues({Word});
        // A value with fewer digits than decimals is padded with zeros, and the sign stays in
        // front.
        QTRY_COMPARE(m_items["numberDisplay"]->getText().getText(), QString("-0.05"));
        m_panel.peer.setVariable(LampBit, 0, "0");
        m_panel.peer.pushValues({LampBit});
        QTRY_COMPARE(m_items["bitLamp"]->state(), 0);
    }

    // A momentary bit held 300 ms writes "1", and "0" only at the release.
    void momentaryHeld()
    {
        // Starts from an empty message list, so the exact comparisons below see only the writes of
        // this test.
        m_panel.peer.clearReceived();
        AbstractItem *button = m_items["bitButton"];
        const QPoint at = m_view->mapFromScene(button->sceneBoundingRect().center());
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(setValues(m_panel.peer, Momentary), QStringList{"1"});
        QTest::qWait(300);
        // Compares the whole list again after the hold, so a repeated "1" or an early "0" would
        // both fail.
        QCOMPARE(setValues(m_panel.peer, Momentary), QStringList{"1"});
        QTRY_COMPARE(button->state(), 1); // the panel reported it back
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(setValues(m_panel.peer, Momentary), QStringList({"1", "0"}));
        QTRY_COMPARE(button->state(), 0);
    }

    // Released after the pointer slid off the button: still its release.
    void releaseAfterSlidingOff()
    {
        m_panel.peer.clearReceived();
        AbstractItem *button = m_items["bitButton"];
        const QPoint at = m_view->mapFromScene(button->sceneBoundingRect().center());
        // A point in the bottom right corner, inside the scene but clear of every item; the
        // nearest one, the foldline, ends at (390, 220).
        const QPoint away = m_view->mapFromScene(QPointF(395, 235));
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(m_view->viewport(), away);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, away);
        QTRY_COMPARE(setValues(m_panel.peer, Momentary), QStringList({"1", "0"}));
    }

    // Follows each write to the peer and, where an item monitors the same variable, back to the
    // screen. The expected values build on the starting ones: Steps 10 and Choice 1.
    void writesReachThePanel()
    {
        m_panel.peer.clearReceived();
        clickItem(m_items["wordButton"]);
        QTRY_COMPARE(setValues(m_panel.peer, Steps), QStringList{"15"});
        clickItem(m_items["multiButton"]);
        // Choice stood at 1 of the states 0 to 2, so one click steps it to 2. The lamp monitors
        // the same variable and shows that the write came back.
        QTRY_COMPARE(setValues(m_panel.peer, Choice), QStringList{"2"});
        QTRY_COMPARE(m_items["multiLamp"]->state(), 2);
        {
            // The answer is registered before the click, since a modal dialog can hold the click
            // until it is closed. The block ends this answerer before the next one is made.
            TestSupport::ModalAnswerer answers;
            answers.expect([](QWidget *w) {
                auto *input = static_cast<InputDialog *>(w);
                input->setTextValue("43");
                input->accept();
            });
            clickItem(m_items["numberInput"]);
            QVERIFY(answers.wait());
        }
        // 43 lies within the bounds of 0 and 1000. No decimal digits were set on this input, so it
        // shows the value unchanged.
        QTRY_COMPARE(setValues(m_panel.peer, Entry), QStringList{"43"});
        QTRY_COMPARE(m_items["numberInput"]->getText().getText(), QString("43"));
        {
            TestSupport::ModalAnswerer answers;
            answers.expect([](QWidget *w) {
                auto *input = static_cast<InputDialog *>(w);
                input->setTextValue("HI");
                input->accept();
            });
            clickItem(m_items["asciiInput"]);
            QVERIFY(answers.wait());
        }
        QTRY_COMPARE(setValues(m_panel.peer, Chars), QStringList{"HI"});
        QTRY_COMPARE(m_items["asciiDisplay"]->getText().getText(), QString("HI"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestLiveScreen)
#include "tst_livescreen.moc"
