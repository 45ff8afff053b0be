/*
 * Manages sub-windows that each frame a tile, and finds tiles and the views inside them by title.
 * New tiles pass through addTile, which sizes, shows and activates the frame and ties its scaling
 * record to its lifetime. Resizing the area scales the frames in proportion, working from
 * fractional rectangles kept per window. Template files store frame geometry only, so saved
 * rectangles are matched to windows by creation order.
 */
#include "screen/layout/mdiarea.h"

#include "screen/layout/layoutwidget.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>
#include <QResizeEvent>

#include <cmath>

namespace {

// The sub-window marked active last, shared by all areas.
QPointer<QMdiSubWindow> &markedWindow()
{
    // Guarded, so a marked window that has been closed reads as null.
    static QPointer<QMdiSubWindow> marked;
    return marked;
}

} // namespace

class MdiAreaPrivate
{
public:
    // Exact geometry from the last scaling, before rounding to whole pixels. The keys are plain
    // pointers, so an entry must go when its window does.
    QHash<QMdiSubWindow *, QRectF> scaled;
};

MdiArea::MdiArea(QWidget *parent) : QMdiArea(parent), d(new MdiAreaPrivate)
{
    connect(this, &QMdiArea::subWindowActivated, this, &MdiArea::highLightCurrentWindow);
}

MdiArea::~MdiArea()
{
    // The sub-windows outlive the private part.
    for (QMdiSubWindow *window : subWindowList())
        disconnect(window, &QObject::destroyed, this, nullptr);
}

// Looks at the direct parent only, so it works for a tile but not for a view inside one.
QMdiSubWindow *MdiArea::getParentSubWindow(QWidget *widget)
{
    if (!widget) {
        qWarning() << "MdiArea::getParentSubWindow:  Attempt to access a null widget";
        return nullptr;
    }
    auto *window = qobject_cast<QMdiSubWindow *>(widget->parentWidget());
    if (!window)
        qWarning() << "MdiArea::getParentSubWindow: The widget's parent is not a QmdiSubwindow" << widget->windowTitle();
    return window;
}

QMdiSubWindow *MdiArea::addTile(LayoutWidget *tile, Qt::WindowFlags flags)
{
    QMdiSubWindow *window = addSubWindow(tile, flags);
    if (!window)
        return nullptr;
    // Without this a later window at the same address would inherit the old rectangle.
    connect(window, &QObject::destroyed, this, [this, window]() { d->scaled.remove(window); });
    // A nearly flat frame would be hard to see or grab, so it gets a usable size at its current
    // position.
    if (window->height() < 10)
        window->setGeometry(window->x(), window->y(), 300, 250);
    window->show();
    setActiveSubWindow(window);
    return window;
}

// A tile gets its own frame, and any other widget is first wrapped in a new tile. With replace
// set, a plain view takes the grid place of the first view with the same title. Without it titles
// are not compared, so duplicates can arise and title lookups return the first match.
QMdiSubWindow *MdiArea::addWidget(QWidget *widget, Qt::WindowFlags flags, bool replace)
{
    if (!widget)
        return nullptr;
    if (auto *tile = qobject_cast<LayoutWidget *>(widget)) {
        if (replace) {
            LayoutWidget *same = findLayoutWidget(tile->windowTitle());
            if (same == tile)
                return getParentSubWindow(tile);
            if (same) {
                if (QMdiSubWindow *own = qobject_cast<QMdiSubWindow *>(tile->parentWidget()))
                    removeSubWindow(own);
                tile->deleteLater();
                return addSubWindow(same);
            }
        }
        return addTile(tile, flags);
    }
    if (replace) {
        for (LayoutWidget *tile : layoutWidgets()) {
            QWidget *found = tile->findWidgetByTitle(widget->windowTitle());
            if (!found)
                continue;
            // The very same view is already shown; going on would schedule it for deletion.
            if (found == widget) {
                qWarning() << "MdiArea::addWidget: The widget has already in layWidget" << tile->windowTitle();
                return getParentSubWindow(tile);
            }
            tile->replaceWidget(found, widget);
            // replaceWidget only takes the old view out of the grid, so it has to be deleted here;
            // this waits for the event loop in case the view is still handling an event.
            found->deleteLater();
            return getParentSubWindow(tile);
        }
    }
    auto *tile = new LayoutWidget(this);
    tile->addWidget(widget, 0, 0);
    tile->setGeometry(widget->geometry());
    // The tile takes over the view's title, so findLayoutWidget can find it by the same name.
    tile->setWindowTitle(widget->windowTitle());
    return addTile(tile, flags);
}

// Moves the highlight from the previously marked window to the active one. As the mark is shared,
// activating a window in one area also clears the highlight in another.
void MdiArea::highLightCurrentWindow()
{
    if (markedWindow())
        markedWindow()->setStyleSheet(QString());
    QMdiSubWindow *active = activeSubWindow();
    if (!active || !active->widget()) {
        markedWindow() = nullptr;
        return;
    }
    active->setStyleSheet(QStringLiteral("background-color: rgb(229,37,10);"));
    markedWindow() = active;
}

bool MdiArea::autoLayout()
{
    const QList<QMdiSubWindow *> windows = subWindowList(QMdiArea::CreationOrder);
    const int n = windows.size();
    if (n == 0) {
        qWarning() << "MdiArea::autoLayout: There is no sub-window to arrange";
        return false;
    }
    // The smallest column count whose square holds n, with as many rows as needed: 5 windows give
    // 3 columns and 1 + 1 = 2 rows.
    const int columns = int(std::ceil(std::sqrt(double(n))));
    const int rows = n / columns + (n % columns ? 1 : 0);
    // Leaves one pixel around and between cells: a width of 301 with 3 columns gives cells of 99
    // starting at 1, 101 and 201.
    const double cellW = (width() - 1.0) / columns - 1;
    const double cellH = (height() - 1.0) / rows - 1;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        windows.at(i)->setGeometry(qRound(column * (cellW + 1) + 1), qRound(row * (cellH + 1) + 1), qRound(cellW),
                                   qRound(cellH));
    }
    return true;
}

void MdiArea::resizeEvent(QResizeEvent *event)
{
    QMdiArea::resizeEvent(event);
    const QSize old = event->oldSize();
    // The first resize has no valid old size, and dividing by it would give useless factors.
    if (layout() || old.width() <= 0 || old.height() <= 0)
        return;
    const double sx = double(event->size().width()) / old.width();
    const double sy = double(event->size().height()) / old.height();
    for (QMdiSubWindow *window : subWindowList(QMdiArea::CreationOrder)) {
        // These states have a geometry of their own, which must not be taken for the normal one.
        if (window->isMaximized() || window->isMinimized())
            continue;
        const QRect g = window->geometry();
        if (!d->scaled.contains(window))
            d->scaled.insert(window, QRectF(g));
        const QRectF f = d->scaled.value(window);
        // If all four edges lie within a pixel of the record, nobody has moved the window since,
        // and scaling goes on from the exact values. A width of 101 halved is 50.5 and doubles
        // back to 101, whereas a rounded 50 or 51 would drift to 100 or 102. A window moved by
        // hand starts afresh from its current geometry.
        const bool untouched = std::abs(g.x() - f.x()) < 1 && std::abs((g.x() + g.width()) - (f.x() + f.width())) < 1
            && std::abs(g.y() - f.y()) < 1 && std::abs((g.y() + g.height()) - (f.y() + f.height())) < 1;
        const QRectF from = untouched ? f : QRectF(g);
        const QRectF to(from.x() * sx, from.y() * sy, from.width() * sx, from.height() * sy);
        window->setGeometry(to.toRect());
        d->scaled.insert(window, to);
    }
}

QList<LayoutWidget *> MdiArea::layoutWidgets(QMdiArea::WindowOrder order) const
{
    QList<LayoutWidget *> tiles;
    for (QMdiSubWindow *window : subWindowList(order)) {
        if (auto *tile = qobject_cast<LayoutWidget *>(window->widget()))
            tiles << tile;
        else
            qWarning() << "MdiArea::layoutWidgets: subWindow does not contains a layoutwidget-" << window;
    }
    return tiles;
}

QWidget *MdiArea::findWidgetByTitle(const QString &title) const
{
    for (LayoutWidget *tile : layoutWidgets()) {
        if (QWidget *widget = tile->findWidgetByTitle(title))
            return widget;
    }
    return nullptr;
}

LayoutWidget *MdiArea::findLayoutWidget(const QString &title) const
{
    for (LayoutWidget *tile : layoutWidgets()) {
        if (tile->windowTitle() == title)
            return tile;
    }
    return nullptr;
}

// Writes the area's rectangle, the window count and one rectangle per window. Titles and contents
// are not stored.
bool MdiArea::writeLayout(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "MdiArea::writeLayout: failed to open file-" << fileName;
        return false;
    }
    QDataStream out(&file);
    const QList<QMdiSubWindow *> windows = subWindowList(QMdiArea::CreationOrder);
    out << geometry() << qint32(windows.size());
    for (QMdiSubWindow *window : windows)
        out << window->geometry();
    // Closing flushes buffered data, so a write that fails only then still shows up in the check
    // below.
    file.close();
    if (out.status() != QDataStream::Ok || file.error() != QFileDevice::NoError) {
        qWarning() << "MdiArea::writeLayout: failed to write file-" << fileName;
        return false;
    }
    return true;
}

bool MdiArea::readLayout(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "MdiArea::readLayout： failed to open file-" << fileName;
        return false;
    }
    // Everything is read and checked before anything changes.
    QDataStream in(&file);
    QRect area;
    qint32 count = 0;
    in >> area >> count;
    // A rectangle takes 16 bytes and the count 4, so 3 windows need exactly 20 + 48 = 68 bytes.
    // Truncated files and trailing data are both refused, and the count is bounded before the loop
    // relies on it.
    if (in.status() != QDataStream::Ok || count < 0 || count > MaxTemplateWindows
        || file.size() != 20 + 16 * qint64(count)) {
        qWarning() << "MdiArea::readLayout: The template is damaged" << fileName;
        return false;
    }
    QList<QRect> rects;
    for (int i = 0; i < count; ++i) {
        QRect rect;
        in >> rect;
        rects << rect;
    }
    file.close();
    if (in.status() != QDataStream::Ok) {
        qWarning() << "MdiArea::readLayout: The template is damaged" << fileName;
        return false;
    }
    const int open = subWindowList(QMdiArea::CreationOrder).size();
    // Fewer rectangles than open windows would leave some without a place, so the template is
    // refused; surplus ones get empty tiles below.
    if (count < open) {
        qWarning() << "MdiArea::readLayout: The template is incompatible" << fileName;
        return false;
    }
    for (int i = open; i < count; ++i)
        addTile(new LayoutWidget(this), Qt::WindowFlags());
    // Listed again to include the tiles just added.
    const QList<QMdiSubWindow *> windows = subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < windows.size() && i < rects.size(); ++i) {
        windows.at(i)->setGeometry(rects.at(i));
        windows.at(i)->show();
    }
    return true;
}
