/*
 * Builds the same 500-cell grid twice, once from the program's own Scene and items and once from
 * stock Qt items, and renders either through paint() into an off-screen 800 x 480 image, so no
 * window is needed. Lamp pictures are drawn once into a shared temporary folder, and both grids
 * load them from there. For the message runs, Panel holds the variables, their monitor and two
 * ready-made messages, while messageToFrame() feeds these in turn and paints after each. One
 * warm-up paint comes before each timed loop.
 */
#include "devices/memoryblockvariable.h"
#include "devices/variablemonitor.h"
#include "screen/lampitems.h"
#include "screen/numberitems.h"
#include "screen/passiveitems.h"
#include "screen/scene.h"
#include "screen/shapeitems.h"
#include "screen/textitems.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Screens: one redraw of an 800 x 480 screen of 500 items against a bare
// QGraphicsScene of plain Qt items drawing the same rectangles, texts and
// pictures; and a 5,000-value panel message applied while 500 shown items are
// bound to its variables, up to the next painted frame, against the same
// message with no item bound plus one paint of the unchanged screen.
namespace {

// The grid fills the picture exactly: 25 x 32 = 800 and 20 x 24 = 480. Cell i sits at column i %
// 25, row i / 25, so i = 27 lands at (64, 24).
constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr double kCellW = 32;
constexpr double kCellH = 24;
constexpr int kVariables = 5000;
// Goes into each message's "sn" field and to the monitor's constructor, so both sides name the
// same panel.
const char *const kPanel = "127.0.0.51";

QTemporaryDir &pictureDir()
{
    // Made on the first call and deleted with its contents at program exit, so the picture paths
    // stay valid for all benchmarks of a run.
    static QTemporaryDir dir;
    return dir;
}

QString lampPicture(int state)
{
    const QString path = pictureDir().path() + QStringLiteral("/lamp%1.png").arg(state);
    // Each state's picture is drawn only once; later calls find the file and just return its path.
    if (!QFile::exists(path)) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(state ? QColor(0, 200, 0) : QColor(90, 90, 90));
        p.drawEllipse(2, 2, 28, 28);
        // The painter must finish before the image it draws on is saved.
        p.end();
        image.save(path);
    }
    return path;
}

QFont font()
{
    QFont f;
    f.setPixelSize(11);
    return f;
}

QImage frame()
{
    QImage image(800, 480, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::white);
    return image;
}

void paint(QGraphicsScene &scene, QImage &image)
{
    QPainter painter(&image);
    // Source and target rectangles are equal, so one scene unit is one pixel and no scaling enters
    // the timing.
    scene.render(&painter, QRectF(0, 0, 800, 480), QRectF(0, 0, 800, 480));
}

// 500 items: rectangles, texts, number displays, lamps with state pictures, bars.
struct ScreenOf500
{
    Scene scene;
    std::vector<AbstractItem *> items;
    std::vector<NumberDisplay *> numbers;

    ScreenOf500()
    {
        scene.setWidth(800);
        scene.setHeight(480);
        scene.setBcgStyle(1);
        scene.setBcgColor(Color("250+250+250"));
        for (int i = 0; i < kColumns * kRows; ++i) {
            const QPointF at((i % kColumns) * kCellW, (i / kColumns) * kCellH);
            AbstractItem *item = nullptr;
            ControlStyleVO style;
            style.setPen(QPen(Qt::black));
            style.setBrush(QBrush(QColor(200, 220, 255)));
            TextVO text;
            text.setFont(font());
            // 25 columns is a multiple of 5, so each kind fills whole columns, 100 items of each.
            switch (i % 5) {
            case 0:
                item = new Rect(nullptr, &scene);
                break;
            case 1:
                item = new StaticText(nullptr, &scene);
                text.setText(QStringLiteral("T%1").arg(i));
                break;
            case 2: {
                auto *number = new NumberDisplay(nullptr, &scene);
                numbers.push_back(number);
                item = number;
                break;
            }
            case 3: {
                auto *lamp = new BitLamp(nullptr, &scene);
                for (int s = 0; s < 2; ++s) {
                    PictureVO picture;
                    picture.setPath(lampPicture(s));
                    picture.setStreach(true);
                    lamp->assignProperty(QStringLiteral("picture"), QVariant::fromValue(picture), s);
                }
                item = lamp;
                break;
            }
            default: {
                auto *bar = new BarGraphic(nullptr, &scene);
                bar->setMaxValue(100);
                item = bar;
                break;
            }
            }
            item->setStyle(style);
            if (i % 5 == 1 || i % 5 == 2) {
                item->setFlagDrawText(true);
                // A number display gets its own current text back, so only the font changes;
                // static text keeps the "T" label set above.
                text.setText(i % 5 == 1 ? text.getText() : item->getText().getText());
                item->setText(text);
            }
            item->setPos(at);
            // Corners (1, 1) and (30, 22) inside the 32 x 24 cell, the same area BareScreen gives
            // its cells.
            item->setKeyPoints({QPointF(1, 1), QPointF(kCellW - 2, kCellH - 2)});
            items.push_back(item);
        }
        scene.setMode(Scene::Working);
    }
};

// The same rectangles, texts and pictures as plain Qt items.
struct BareScreen
{
    QGraphicsScene scene{0, 0, 800, 480};

    BareScreen()
    {
        scene.setBackgroundBrush(QColor(250, 250, 250));
        const QPixmap lamp(lampPicture(0));
        for (int i = 0; i < kColumns * kRows; ++i) {
            const QPointF at((i % kColumns) * kCellW, (i / kColumns) * kCellH);
            // For i = 27 this is (65, 25) with size 29 x 21, ending at 30 and 22 within the cell.
            const QRectF cell(at.x() + 1, at.y() + 1, kCellW - 3, kCellH - 3);
            // Lamp cells get only a picture, the other four kinds a rectangle.
            if (i % 5 != 3) {
                auto *rect = scene.addRect(cell, QPen(Qt::black), QBrush(QColor(200, 220, 255)));
                Q_UNUSED(rect);
            }
            if (i % 5 == 1 || i % 5 == 2) {
                auto *text = scene.addSimpleText(i % 5 == 1 ? QStringLiteral("T%1").arg(i) : QStringLiteral("0"), font());
                text->setPos(cell.center() - text->boundingRect().center());
            }
            if (i % 5 == 3) {
                auto *picture = scene.addPixmap(lamp);
                picture->setTransformationMode(Qt::SmoothTransformation);
                picture->setPos(cell.topLeft());
                // Squeezes the 32 x 32 picture into the cell without keeping its proportions:
                // 29/32 across, 21/32 down.
                picture->setTransform(QTransform::fromScale(cell.width() / lamp.width(), cell.height() / lamp.height()));
            }
        }
    }
};

void BM_ScreenRedraw(benchmark::State &state)
{
    ScreenOf500 screen;
    QImage image = frame();
    paint(screen.scene, image); // pictures decoded once, before the timing
    for (auto _ : state) {
        paint(screen.scene, image);
        benchmark::DoNotOptimize(image.bits());
    }
    // kIsRate divides the iteration count by the measured time, giving frames per second.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenRedraw)->Unit(benchmark::kMillisecond);

void BM_BareSceneRedraw(benchmark::State &state)
{
    BareScreen screen;
    QImage image = frame();
    paint(screen.scene, image);
    for (auto _ : state) {
        paint(screen.scene, image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareSceneRedraw)->Unit(benchmark::kMillisecond);

// Variable id carries id * 3 + round, so id 21 reads 63 in round 0 and 64 in round 1. Every value
// differs between the two rounds, and none is 0.
QByteArray message(int round)
{
    QJsonArray data;
    for (int id = 1; id <= kVariables; ++id)
        data.append(QJsonObject{{"varId", id}, {"dataType", 0}, {"value", QString::number(id * 3 + round)}});
    return QJsonDocument(QJsonObject{{"sn", kPanel}, {"data", data}}).toJson(QJsonDocument::Compact);
}

struct Panel
{
    // Declared before the monitor, so destroyed after it: the map given to the monitor holds plain
    // pointers to these objects.
    std::vector<std::unique_ptr<MemoryBlockVariable>> owned;
    std::unique_ptr<VariableMonitor> monitor;
    QByteArray messages[2];

    Panel()
    {
        QMap<int, MemoryBlockVariable *> map;
        for (int id = 1; id <= kVariables; ++id) {
            int type = 0;
            auto v = std::make_unique<MemoryBlockVariable>(0, type, 1);
            v->setId(id);
            map.insert(id, v.get());
            owned.push_back(std::move(v));
        }
        monitor = std::make_unique<VariableMonitor>(QString::fromLatin1(kPanel));
        monitor->setVariables(map);
        // Serialised here so that building the JSON stays out of the timed loop.
        messages[0] = message(0);
        messages[1] = message(1);
    }
};

void messageToFrame(benchmark::State &state, bool bound)
{
    Panel panel;
    // Declared after the panel and so destroyed first, which lets the variables outlive the screen
    // bound to them.
    ScreenOf500 screen;
    if (bound) {
        // 500 shown items on 500 of the message's variables.
        for (size_t i = 0; i < screen.items.size(); ++i)
            screen.items[i]->setMonitorVar(panel.owned[i * 10].get());
    }
    QImage image = frame();
    paint(screen.scene, image);
    int round = 0;
    for (auto _ : state) {
        panel.monitor->receiveData(panel.messages[round]);
        // Alternating the messages makes each one change every value; repeating one would bring
        // nothing new after its first arrival.
        round ^= 1;
        paint(screen.scene, image);
        benchmark::DoNotOptimize(image.bits());
    }
    // The first number display is item 2, bound to owned[20] with id 21, so it should have
    // received 63 or 64. A text still at "0" means the updates never arrived, and the run is
    // reported as an error instead of a good time.
    if (bound && screen.numbers.front()->getText().getText() == QStringLiteral("0"))
        state.SkipWithError("the bound items did not change");
}

void BM_MessageBoundItems(benchmark::State &state) { messageToFrame(state, true); }
BENCHMARK(BM_MessageBoundItems)->Unit(benchmark::kMillisecond);

void BM_MessageNoItemBound(benchmark::State &state) { messageToFrame(state, false); }
BENCHMARK(BM_MessageNoItemBound)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
