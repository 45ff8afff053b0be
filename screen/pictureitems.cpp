/*
 * Draws three kinds of picture item: one filled with its brush, one whose state number is chosen
 * by a value or a timer, and one that plays an animation in a hosted label. The first two fill
 * their key-point rectangle with whatever getBrush() returns at that moment. The third paints
 * nothing itself: a QMovie feeds the label, restarts when the item's bounds change, and can be
 * started and stopped by a bit condition. The data of an item sits in a private class reached
 * through d_func().
 */
#include "screen/pictureitems.h"

#include "project/operators/tableoperators.h"
#include "project/view/conditionvos.h"
#include "screen/picturecache.h"
#include "screen/widgetitem_p.h"

#include <QDebug>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <climits>
#include <cmath>

class StaticPicturePrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
};

class PictureDisplayPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // 0 and 1 let the value text set the state; 2 is needed to create and start the timer.
    int statusType = 0;
    int statusCount = 0;
    // In tenths of a second, since it is multiplied by 100 for the millisecond timer.
    int autoSwitchPeriod = 0;
    QTimer *switchTimer = nullptr;
};

class GIFDisplayPrivate : public WidgetItemPrivate
{
public:
    using WidgetItemPrivate::WidgetItemPrivate;
    // Both pointers are tested because the movie is a child of the label and either object may be
    // gone before this runs. deleteLater leaves the deletion to the event loop, so a signal of
    // theirs still being handled can finish first.
    ~GIFDisplayPrivate() override
    {
        if (label)
            label->deleteLater();
        if (movie)
            movie->deleteLater();
    }
    // Changes only after the file has passed both checks in setGifPath, so a refused path leaves
    // the old path and its movie untouched.
    QString gifPath;
    QPointer<QMovie> movie;
    QPointer<QLabel> label;
    QSet<QString> restarted; // paths whose movie was restarted after an error
};

namespace {

void fillKeyRect(AbstractItem *item, QPainter *painter)
{
    const QBrush brush = item->getBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(item->getKeyPointsBoundRect(), brush);
}

// A value text as a state number: the fraction dropped, -1 beyond int.
int stateOfText(const QString &text)
{
    // Text that is no number gives state 0, while a number out of range gives -1: "2.9" becomes 2,
    // "abc" 0 and "3e9" -1.
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return 0;
    // The fraction goes before the range test, so 2147483647.5 still fits and becomes 2147483647.
    const double t = std::trunc(v);
    if (!std::isfinite(t) || t > INT_MAX || t < INT_MIN)
        return -1;
    return int(t);
}

} // namespace

// ---- StaticPicture -------------------------------------------------------------

StaticPicture::StaticPicture(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new StaticPicturePrivate(nullptr), parent, scene)
{
}
StaticPicture::~StaticPicture() = default;
void StaticPicture::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    fillKeyRect(this, painter);
}
// Makes a fresh item with the constructor's defaults; no property of this one is carried over
// here.
AbstractItem *StaticPicture::clone(AbstractItem *parent, QGraphicsScene *scene)
{
    return new StaticPicture(parent, scene);
}
QString StaticPicture::typeName() const { return QStringLiteral("StaticPicture"); }

// ---- PictureDisplay --------------------------------------------------------------

PictureDisplay::PictureDisplay(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new PictureDisplayPrivate(nullptr), parent, scene)
{
    connect(this, &AbstractItem::valueChanged, this, &PictureDisplay::onValueChanged);
}
PictureDisplay::~PictureDisplay() = default;

int PictureDisplay::statusType() const { return static_cast<const PictureDisplayPrivate *>(d_func())->statusType; }
int PictureDisplay::statusCount() const { return static_cast<const PictureDisplayPrivate *>(d_func())->statusCount; }
int PictureDisplay::autoSwitchPeriod() const
{
    return static_cast<const PictureDisplayPrivate *>(d_func())->autoSwitchPeriod;
}

// Type 2 creates the timer once but does not start it. setAutoSwitchPeriod starts it, and only if
// the type is already 2, so the type has to be set before the period.
void PictureDisplay::setStatusType(int type)
{
    OSTREL_ITEM_D(PictureDisplay);
    dd->statusType = type;
    if (type == 2 && !dd->switchTimer) {
        dd->switchTimer = new QTimer(this);
        connect(dd->switchTimer, &QTimer::timeout, this, &PictureDisplay::onAutoSwitchTimeOut);
    }
}

void PictureDisplay::setStatusCount(int count)
{
    if (count > MaxStates) {
        qWarning() << "PictureDisplay::setStatusCount: more states than" << MaxStates << "refused" << description()
                   << count;
        return;
    }
    static_cast<PictureDisplayPrivate *>(d_func())->statusCount = count;
}

void PictureDisplay::setAutoSwitchPeriod(int period)
{
    OSTREL_ITEM_D(PictureDisplay);
    dd->autoSwitchPeriod = period;
    // The bounds keep the product above zero and within int: a period of 5 gives 500 ms, 0 or less
    // gives 100 ms, and the largest is 21474836 * 100 = 2147483600 ms.
    if (dd->statusType == 2 && dd->switchTimer)
        dd->switchTimer->start(qBound(1, period, INT_MAX / 100) * 100);
}

void PictureDisplay::onValueChanged(QString value)
{
    OSTREL_ITEM_D(PictureDisplay);
    // With type 2 the value is ignored, or it would compete with the timer for the state.
    if (dd->statusType == 0 || dd->statusType == 1)
        setState(stateOfText(value));
}

void PictureDisplay::onAutoSwitchTimeOut()
{
    OSTREL_ITEM_D(PictureDisplay);
    int next = state() + 1;
    // With 3 states the sequence is 0, 1, 2, 0. The -1 that stateOfText can give leads to 0, and
    // with a count of 0 the request is 0 at every tick.
    if (next >= dd->statusCount || next < 0)
        next = 0;
    setState(next);
}

void PictureDisplay::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    fillKeyRect(this, painter);
}
AbstractItem *PictureDisplay::clone(AbstractItem *parent, QGraphicsScene *scene)
{
    return new PictureDisplay(parent, scene);
}
QString PictureDisplay::typeName() const { return QStringLiteral("PictureDisplay"); }

// ---- GIFDisplay --------------------------------------------------------------------

GIFDisplay::GIFDisplay(AbstractItem *parent, QGraphicsScene *scene)
    : WidgetItem(*new GIFDisplayPrivate(nullptr), parent, scene)
{
}
GIFDisplay::~GIFDisplay() = default;

QString GIFDisplay::gifPath() const { return static_cast<const GIFDisplayPrivate *>(d_func())->gifPath; }

void GIFDisplay::setGifPath(const QString &path)
{
    OSTREL_ITEM_D(GIFDisplay);
    if (path == dd->gifPath)
        return;
    if (path.isEmpty() || !ScreenPictures::isRegularFile(path)) {
        qWarning() << "GIFDisplay::setGifPath: File not exist" << path;
        return;
    }
    if (!ScreenPictures::isAcceptable(path))
        return;
    dd->gifPath = path;
    if (!dd->label) {
        dd->label = new QLabel;
        dd->label->setStyleSheet(QStringLiteral("QLabel {background-color: transparent;}"));
    }
    if (dd->movie)
        dd->movie->deleteLater();
    // The label owns the movie, so deleting the label takes the movie with it. The previous movie
    // is deleted later by the event loop, but dd->movie refers to the new one from here on.
    dd->movie = new QMovie(path, QByteArray(), dd->label);
    dd->movie->setCacheMode(QMovie::CacheAll);
    connect(dd->movie, &QMovie::error, this, &GIFDisplay::errorMovie);
    updateMovieSize();
    if (!dd->movie) {
        qWarning() << "GIFDisplay::setGifPath !d->movie";
        return;
    }
    dd->label->setMovie(dd->movie);
    setWidget(dd->label);
    // This line runs for each new path; plain connections would pile up and restart the movie
    // several times for one change of bounds.
    connect(this, &AbstractItem::boundSelfChanged, this, &GIFDisplay::updateMovieSize, Qt::UniqueConnection);
}

void GIFDisplay::updateMovieSize()
{
    OSTREL_ITEM_D(GIFDisplay);
    if (!dd->movie)
        return;
    qCDebug(lcScreen) << "GIFDisplay::updateMovieSize()";
    dd->movie->stop();
    const QRectF r = getKeyPointsBoundRect();
    // Bounds of 99.6 by 40.4 give frames of 100 by 40; the proportions follow the item, not the
    // file.
    dd->movie->setScaledSize(QSize(qRound(r.width()), qRound(r.height())));
    dd->movie->start();
}

void GIFDisplay::errorMovie(QImageReader::ImageReaderError error)
{
    OSTREL_ITEM_D(GIFDisplay);
    qCDebug(lcScreen) << "GIFDisplay::errorMovie :" << error;
    // A movie that cannot be read errs again at every start: restart once per path.
    if (dd->restarted.contains(dd->gifPath))
        return;
    dd->restarted.insert(dd->gifPath);
    // The restart waits for the event loop, because a start() made inside the movie's own error
    // signal could fail and emit it again from within.
    QTimer::singleShot(0, this, &GIFDisplay::updateMovieSize);
}

void GIFDisplay::setBitCtrl(int id)
{
    BitCtrlOperator oper;
    auto *vo = qobject_cast<BitCtrlVO *>(oper.createVo(id));
    if (!vo) {
        qWarning() << "GIFDisplay::setBitCtrl: failed to create bitCtrlVO";
        return;
    }
    // As a child of the item, the condition object lives until the item is destroyed.
    vo->setParent(this);
    connect(vo, &BitCtrlVO::validChanged, this, &GIFDisplay::playBitCtrol);
    // The slot hears only changes made after the connection, so a condition that is already
    // invalid is applied by hand.
    if (!vo->isValid())
        stopPlay();
}

bool GIFDisplay::isPlaying() const
{
    auto *dd = static_cast<const GIFDisplayPrivate *>(d_func());
    // A paused movie counts as not playing.
    return dd->movie && dd->movie->state() == QMovie::Running;
}

void GIFDisplay::startPlay()
{
    OSTREL_ITEM_D(GIFDisplay);
    if (dd->movie)
        dd->movie->start();
}

void GIFDisplay::stopPlay()
{
    OSTREL_ITEM_D(GIFDisplay);
    if (dd->movie)
        dd->movie->stop();
}

void GIFDisplay::playBitCtrol(bool isValid)
{
    if (isValid)
        startPlay();
    else
        stopPlay();
}

void GIFDisplay::drawItem(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}
AbstractItem *GIFDisplay::clone(AbstractItem *parent, QGraphicsScene *scene) { return new GIFDisplay(parent, scene); }
QString GIFDisplay::typeName() const { return QStringLiteral("GIFDisplay"); }
