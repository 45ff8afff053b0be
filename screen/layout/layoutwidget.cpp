/*
 * Shows views in a grid and lets one be dragged onto a view of another tile, which exchanges the
 * two between their grids. A left press remembers the view under the cursor, and a long enough
 * move packs ids into mime data and runs the drag. The receiving tile checks that data on enter,
 * move and drop, and turns the ids back into objects through a registry shared by the tiles of the
 * process. Separately, a clock and a timer drive repaints in which the window title fades out.
 */
#include "screen/layout/layoutwidget.h"

#include <QApplication>
#include <QDataStream>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHash>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

// Written by mouseMoveEvent and looked up by parse, so both ends of a drag depend on this one
// string.
const char *const LayoutWidget::MimeFormat = "Velmora/CloundConfiguration/DragItemData";

namespace {

// Payload ids: a random token of this process, and ids of live tiles and
// widgets; an id is never reused, so a closed tile's id finds nothing.
struct Registry
{
    qint32 token = 0;
    qint32 next = 0;
    QHash<qint32, QPointer<QObject>> objects;
    QHash<const QObject *, qint32> ids;

    // Zero is excluded so that the default token of Payload can never match.
    Registry()
    {
        do
            token = qint32(QRandomGenerator::global()->generate());
        while (token == 0);
    }

    // Returns the object's existing id or the next one, counting from 1; 0 stands for null, and
    // find() maps it back to null.
    qint32 idOf(QObject *object)
    {
        if (!object)
            return 0;
        const auto it = ids.constFind(object);
        // A new object can get the address of a dead one, so the guarded pointer stored under the
        // id must agree as well.
        if (it != ids.constEnd() && objects.value(it.value()) == object)
            return it.value();
        const qint32 id = ++next;
        objects.insert(id, object);
        ids.insert(object, id);
        // Drops both entries when the object goes; the pointer serves only as a key here, because
        // the object is already being destroyed.
        QObject::connect(object, &QObject::destroyed, [this, id](QObject *gone) {
            objects.remove(id);
            ids.remove(gone);
        });
        return id;
    }

    QObject *find(qint32 id) const { return id ? objects.value(id).data() : nullptr; }
};

Registry &registry()
{
    // Built on first use, so the token is drawn once and stays the same for the whole run.
    static Registry r;
    return r;
}

struct Payload
{
    qint32 token = 0;
    qint32 tile = 0;
    qint32 widget = 0;
};

// Fails on null data, a missing format, a wrong length or a foreign token. The ids are not looked
// up here, so true does not mean that the objects still live.
bool parse(const QMimeData *data, Payload *payload)
{
    if (!data || !data->hasFormat(QLatin1String(LayoutWidget::MimeFormat)))
        return false;
    const QByteArray bytes = data->data(QLatin1String(LayoutWidget::MimeFormat));
    // Three qint32 values at 4 bytes each in the stream.
    if (bytes.size() != 12)
        return false;
    QDataStream in(bytes);
    in >> payload->token >> payload->tile >> payload->widget;
    return in.status() == QDataStream::Ok && payload->token == registry().token;
}

} // namespace

class LayoutWidgetPrivate
{
public:
    QGridLayout *grid = nullptr;
    // Guarded, because the view can be deleted between the press and the move that starts the
    // drag.
    QPointer<QWidget> dragItem;
    QPoint pressPosition;
    // True while the drag runs, so that moves arriving meanwhile do not start a second one.
    bool dragging = false;
    QPointer<QWidget> dropIndicatorTarget;
    QTimer *titleTimer = nullptr;
    // Null when no title is being shown, which paintEvent takes as nothing to draw.
    std::unique_ptr<QElapsedTimer> titleClock;
    int titleDuration = 2000;
};

LayoutWidget::LayoutWidget(QWidget *parent) : QWidget(parent), d(new LayoutWidgetPrivate)
{
    setAttribute(Qt::WA_DeleteOnClose);
    d->grid = new QGridLayout(this);
    d->grid->setContentsMargins(1, 1, 1, 1);
    setAcceptDrops(true);
}

// Defaulted here because the unique_ptr needs the complete LayoutWidgetPrivate to delete it.
LayoutWidget::~LayoutWidget() = default;

void LayoutWidget::addWidget(QWidget *widget, int row, int column, Qt::Alignment alignment)
{
    d->grid->addWidget(widget, row, column, alignment);
}

// Returns false when from is not in the grid. On success from leaves the layout but is not
// deleted; disposing of it is up to the caller.
bool LayoutWidget::replaceWidget(QWidget *from, QWidget *to)
{
    QLayoutItem *item = d->grid->replaceWidget(from, to, Qt::FindChildrenRecursively);
    if (!item)
        return false;
    // The layout hands over the item that held the old widget; deleting it does not delete that
    // widget.
    delete item;
    return true;
}

QList<QWidget *> LayoutWidget::widgets() const
{
    QList<QWidget *> list;
    for (int i = 0; i < d->grid->count(); ++i) {
        // Items without a widget, such as spacers and nested layouts, are skipped.
        if (QWidget *widget = d->grid->itemAt(i)->widget())
            list << widget;
    }
    return list;
}

// The point is in the tile's own coordinates; margins and gaps between views give null.
QWidget *LayoutWidget::widgetAt(const QPoint &point) const
{
    for (QWidget *widget : widgets()) {
        if (widget->geometry().contains(point))
            return widget;
    }
    return nullptr;
}

QPoint LayoutWidget::positionOf(QWidget *widget) const
{
    for (int row = 0; row < d->grid->rowCount(); ++row) {
        for (int column = 0; column < d->grid->columnCount(); ++column) {
            QLayoutItem *item = d->grid->itemAtPosition(row, column);
            // The row travels in x and the column in y, so callers pass x() first to the grid.
            if (item && item->widget() && item->widget() == widget)
                return QPoint(row, column);
        }
    }
    return QPoint(-1, -1);
}

QWidget *LayoutWidget::findWidgetByTitle(const QString &title) const
{
    for (QWidget *widget : widgets()) {
        if (widget->windowTitle() == title)
            return widget;
    }
    return nullptr;
}

void LayoutWidget::updateDragIndicate(const QPoint &point)
{
    QWidget *widget = widgetAt(point);
    clearDragIndicate();
    if (!widget)
        return;
    const QRect g = widget->geometry();
    if (!g.contains(point))
        return;
    const int x = point.x();
    const int y = point.y();
    QString side;
    // The sides are tested in the order left, right, top, bottom, so a corner counts as left or
    // right. For a view spanning x 1 to 100, x up to 10 is left and x from 91 is right; the middle
    // gets the full border. The side only shapes the border, and dropEvent does not use it.
    if (g.left() + 10 > x)
        side = QStringLiteral("-left");
    else if (g.right() - 10 < x)
        side = QStringLiteral("-right");
    else if (g.top() + 10 > y)
        side = QStringLiteral("-top");
    else if (g.bottom() - 10 >= y)
        side = QString();
    else
        side = QStringLiteral("-bottom");
    const QString sheet = QStringLiteral("border%1: 2px solid blue;").arg(side);
    widget->setStyleSheet(sheet);
    qDebug() << "LayoutWidget::updateDragIndicate" << sheet;
    d->dropIndicatorTarget = widget;
}

void LayoutWidget::clearDragIndicate()
{
    if (d->dropIndicatorTarget)
        d->dropIndicatorTarget->setStyleSheet(QString());
    d->dropIndicatorTarget = nullptr;
}

QByteArray LayoutWidget::dragPayload(QWidget *widget) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    Registry &r = registry();
    out << r.token << r.idOf(const_cast<LayoutWidget *>(this)) << r.idOf(widget);
    return bytes;
}

// On false the outputs stay untouched. True only vouches for the payload: either pointer may still
// be null if its object has gone, so callers check both.
bool LayoutWidget::readPayload(const QMimeData *data, LayoutWidget **tile, QWidget **widget)
{
    Payload payload;
    if (!parse(data, &payload))
        return false;
    *tile = qobject_cast<LayoutWidget *>(registry().find(payload.tile));
    *widget = qobject_cast<QWidget *>(registry().find(payload.widget));
    return true;
}

bool LayoutWidget::acceptsPayload(const QMimeData *data) const
{
    Payload payload;
    if (!parse(data, &payload))
        return false;
    QObject *source = registry().find(payload.tile);
    // A tile refuses its own views, and a payload whose source tile has since been closed.
    return source && source != this;
}

void LayoutWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    d->pressPosition = event->pos();
    d->dragItem = widgetAt(d->pressPosition);
    event->accept();
}

void LayoutWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Below the platform's drag distance the press still counts as a click, so small jitters start
    // nothing.
    if (!d->dragItem || d->dragging
        || (d->pressPosition - event->pos()).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    d->dragging = true;
    // exec() runs its own event loop, in which this tile may be closed and deleted; d may be
    // touched afterwards only if the guard still holds.
    QPointer<LayoutWidget> self(this);
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(MimeFormat), dragPayload(d->dragItem));
    drag->setMimeData(mime);
    drag->setPixmap(d->dragItem->grab(d->dragItem->rect()));
    qDebug() << "LayoutWidget::mouseMoveEvent: drag" << d->dragItem.data();
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    qDebug() << "LayoutWidget::mouseMoveEvent: drag result" << result;
    if (self)
        d->dragging = false;
}

void LayoutWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsPayload(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LayoutWidget::dragMoveEvent(QDragMoveEvent *event)
{
    // Checked again on each move, since the source tile can disappear while the drag is under way.
    if (!acceptsPayload(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    updateDragIndicate(event->pos());
}

void LayoutWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDragIndicate();
    QWidget::dragLeaveEvent(event);
}

void LayoutWidget::dropEvent(QDropEvent *event)
{
    // Comes before the checks so that no return path leaves a border behind.
    clearDragIndicate();
    if (!acceptsPayload(event->mimeData())) {
        event->ignore();
        return;
    }
    LayoutWidget *source = nullptr;
    QWidget *widgetSource = nullptr;
    readPayload(event->mimeData(), &source, &widgetSource);
    if (!source) {
        qWarning() << "LayoutWidget::dropEvent: layoutWidget is null";
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    QWidget *widgetTarget = widgetAt(event->pos());
    if (!widgetSource || !widgetTarget) {
        qWarning() << "LayoutWidget::dropEvent: widgetSource or widgetTarget is null";
        event->ignore();
        return;
    }
    // Both positions are read while the widgets are still in their grids, and a miss returns
    // before either grid is changed.
    const QPoint posSource = source->positionOf(widgetSource);
    const QPoint posTarget = positionOf(widgetTarget);
    qDebug() << "LayoutWidget::dropEvent" << widgetSource << widgetTarget;
    if (posSource == QPoint(-1, -1) || posTarget == QPoint(-1, -1)) {
        qWarning() << "LayoutWidget::dropEvent: posSource or posTarget is invalid";
        event->ignore();
        return;
    }
    source->d->grid->removeWidget(widgetSource);
    d->grid->removeWidget(widgetTarget);
    d->grid->addWidget(widgetSource, posSource.x(), posSource.y());
    source->d->grid->addWidget(widgetTarget, posTarget.x(), posTarget.y());
    event->accept();
}

// Calling it again while a title is fading restarts the fade from full opacity with the new
// duration. The timer is created and connected once, then reused.
void LayoutWidget::showTitle(int msec)
{
    if (!d->titleTimer) {
        d->titleTimer = new QTimer(this);
        d->titleTimer->setInterval(100);
        connect(d->titleTimer, &QTimer::timeout, this, &LayoutWidget::checkActive);
    }
    d->titleDuration = msec;
    if (!d->titleClock)
        d->titleClock = std::make_unique<QElapsedTimer>();
    d->titleClock->start();
    d->titleTimer->start();
    update();
}

void LayoutWidget::showTitle()
{
    showTitle(2000);
}

void LayoutWidget::activeWidget()
{
    // When run by a signal, only a sender that contains this tile, such as its sub-window, makes
    // the title flash. A direct call has no sender and always shows it.
    if (QObject *origin = sender()) {
        auto *widget = qobject_cast<QWidget *>(origin);
        if (!widget || !widget->isAncestorOf(this))
            return;
    }
    showTitle(2000);
}

// Runs on every timer tick. Once the time is up it drops the clock before asking for a repaint, so
// that last repaint erases the title.
void LayoutWidget::checkActive()
{
    if (d->titleClock && d->titleClock->elapsed() >= d->titleDuration) {
        d->titleClock.reset();
        if (d->titleTimer)
            d->titleTimer->stop();
    }
    update();
}

void LayoutWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    const QString title = windowTitle();
    if (title.isEmpty() || !d->titleClock || d->titleDuration <= 0)
        return;
    const qint64 elapsed = d->titleClock->elapsed();
    // Opacity falls linearly: with 2000 ms, 500 ms elapsed gives 255 * 1500 / 2000 = 191.
    const int alpha = int(255 * (d->titleDuration - elapsed) / d->titleDuration);
    // A repaint can come after the time is up but before the next tick; at 2100 ms of 2000 the
    // result is -12, which is no valid alpha.
    if (alpha < 0) {
        qDebug() << "LayoutWidget::paintEvent: the title is over" << title << this;
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(140, 211, 239, alpha));
    painter.setPen(QColor(0, 0, 0, alpha));
    QFont font;
    font.setPointSize(16);
    painter.setFont(font);
    QRect text = QFontMetrics(font).boundingRect(title);
    text.moveTopLeft(QPoint(10, 10));
    painter.drawRect(text.adjusted(-3, -3, 3, 3));
    painter.drawText(text, Qt::AlignCenter, title);
}
