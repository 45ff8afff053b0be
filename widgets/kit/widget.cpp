/*
 * Runs a self-drawn dialog window around one private object, whose frame, drag and stacking state
 * the event handlers share. Set-up calls enlarge the window and its layout margins to make room
 * for shadow and title strip, which are then fitted again after a resize. Showing, modal or not,
 * first passes through one preparation step for geometry, width and position. A mouse press fixes
 * a region, moves act on it and the release clears it. Saved geometry and the search for an
 * already existing window both go by class name and window title, so the title has to be set
 * before showing.
 */
#include "widgets/kit/widget.h"

#include "core/applicationconfigmanager.h"
#include "widgets/kit/compositing.h"
#include "widgets/kit/framehead.h"
#include "widgets/kit/widget_p.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtMath>

#include <cstring>

namespace {

// The one window of the process that holds AlawysTop.
QPointer<Widget> &alwaysTopHolder()
{
    // The pointer turns null when its window is destroyed, so a later holder finds no dangling one
    // to demote.
    static QPointer<Widget> holder;
    return holder;
}

// Halves and rounds downwards for negative values too: -35 gives -18, where plain division gives
// -17. Centring meets negative values when the window is larger than the space it gets.
int floorHalf(int v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// Runs clockwise from the left end of the top left arc. Each arc fills a quarter of a square of
// side 2 * radius, and arcTo draws the straight edges by joining one arc to the next.
QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    const qreal d = 2 * radius;
    QPainterPath path;
    path.arcMoveTo(QRectF(rect.left(), rect.top(), d, d), 180);
    path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    path.closeSubpath();
    return path;
}

bool titleMatches(const QString &text, const QString &wanted, bool exact)
{
    return exact ? text == wanted : text.contains(wanted, Qt::CaseSensitive);
}

} // namespace

// ---------------------------------------------------------------------------

WidgetPrivate::WidgetPrivate(Widget *q)
    : q_ptr(q)
{
}

WidgetPrivate::~WidgetPrivate() = default;

// Takes screen coordinates and compares them with the painted edge, which lies the shadow's width
// inside the geometry: with a left side at 100 and a shadow of 6, x is measured from 106. Top wins
// over bottom and left over right, so opposite bits are not set together, while neighbouring bits
// add up to a corner, such as 1 + 2 = 3 at the top left.
int WidgetPrivate::hitTestBorder(int x, int y) const
{
    const QRect g = q_ptr->geometry();
    const int s = shadowEnabled ? shadowPadding : 0;
    const int b = borderWidth;
    int region = 0;
    if (qAbs(y - (g.top() + s)) <= b)
        region |= Widget::RegionTop;
    else if (qAbs(y + s - g.bottom()) <= b)
        region |= Widget::RegionBottom;
    if (qAbs(x - (g.left() + s)) <= b)
        region |= Widget::RegionLeft;
    else if (qAbs(x + s - g.right()) <= b)
        region |= Widget::RegionRight;
    // Away from the edges, a point on the outer shadow still counts as inside, because the whole
    // geometry is tested.
    if (region == 0)
        region = g.contains(x, y) ? Widget::RegionInside : Widget::RegionNone;
    return region;
}

void WidgetPrivate::setTopMost(bool on)
{
    Widget *q = q_ptr;
    Qt::WindowFlags flags = q->windowFlags();
    // An unchanged flag ends here, so repeated activation events do not disturb the window.
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow *window = q->windowHandle()) {
        // Tell the window system without re-creating (and hiding) the window.
        q->overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        // With no native window yet, the plain call has nothing on screen to hide.
        q->setWindowFlags(flags);
    }
}

// Spans the full width when maximized, since paintEvent leaves out the shadow then; otherwise the
// strip is set in by the shadow on the left, top and right. Its height is kept as installed.
void WidgetPrivate::placeFrameHead()
{
    if (!frameHead)
        return;
    QRect r(0, 0, q_ptr->width(), frameHead->height());
    if (shadowEnabled && !q_ptr->isMaximized()) {
        r.moveTo(shadowPadding, shadowPadding);
        r.setWidth(q_ptr->width() - 2 * shadowPadding);
    }
    frameHead->setGeometry(r);
}

// Places the buttons from right to left, close outermost, and skips those not installed. With a
// width of 400 and a shadow of 6, right starts at 395 and the buttons land at 356, 328 and 300.
void WidgetPrivate::layoutButtons()
{
    int right = q_ptr->width();
    int top = 0;
    if (shadowEnabled) {
        if (q_ptr->isMaximized()) {
            right = q_ptr->width() + 1;
            top = -2;
        } else {
            right = q_ptr->width() - shadowPadding + 1;
            top = shadowPadding - 2;
        }
    }
    for (QPushButton *button : {closeButton, maximizeButton, minimizeButton}) {
        if (!button)
            continue;
        right -= button->width();
        button->move(right, top);
        // A strip installed after the buttons would otherwise lie on top of them and take their
        // clicks.
        button->raise();
    }
    // The centred title keeps clear of the buttons on both sides.
    if (frameHead) {
        // Reads the strip's current geometry, so placeFrameHead has to run before this method. In
        // the example above the strip ends at 394 and the buttons begin at 300: 94 pixels are
        // covered and both margins become 100.
        const int covered = qMax(0, frameHead->geometry().right() + 1 - right);
        const int margin = covered > 0 ? covered + 6 : 0;
        frameHead->setContentsMargins(margin, 0, margin, 0);
    }
}

// Before show() or exec(): the first time, the saved geometry; a window still
// at the origin is centred on the first screen.
void WidgetPrivate::prepareToShow(bool deleteOnClose, bool restoreGeometry)
{
    Widget *q = q_ptr;
    if (deleteOnClose)
        q->setAttribute(Qt::WA_DeleteOnClose);
    // The flag is cleared even when no restore was asked for, so a later show with restoreGeometry
    // set does not bring back the saved geometry. Reopening the same object keeps the place it
    // had.
    if (firstShow) {
        if (restoreGeometry)
            q->restoreGeometryBy(QString());
        firstShow = false;
    }
    // A window that may grow is made wide enough for its title beside its buttons.
    if (frameHead && !q->isMaximized()) {
        q->ensurePolished(); // the title's font as shown
        // Adds the title's width and 2 spare pixels to what surrounds the title area: a 400 wide
        // window with 188 left for a title of 250 needs 464. A window whose maximum width is below
        // that keeps its size.
        const int need = q->width() - frameHead->contentsRect().width() + frameHead->titleAdvance() + 2;
        if (q->width() < need && q->maximumWidth() >= need)
            q->resize(need, q->height());
    }
    // The origin stands for "not placed yet", so a geometry restored to exactly that point is
    // centred as well.
    if (q->pos() == QPoint(0, 0)) {
        if (QScreen *screen = QGuiApplication::screens().value(0)) {
            const QRect avail = screen->availableGeometry();
            // Taking 35 off the free height puts the window a little above the middle: 1040
            // available and a height of 405 give y = 300.
            q->move(floorHalf(avail.width() - q->width()), floorHalf(avail.height() - q->height() - 35));
        }
    }
}

// The cases are sums of Region bits: 1 and 8 are top and bottom, 2 and 4 left and right, 3 and 12
// the top left and bottom right corners, 5 and 10 the other two. Inside and outside fall through
// to the arrow.
void WidgetPrivate::updateCursor(int region)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (region) {
    case 1:
    case 8:
        shape = Qt::SizeVerCursor;
        break;
    case 2:
    case 4:
        shape = Qt::SizeHorCursor;
        break;
    case 3:
    case 12:
        shape = Qt::SizeFDiagCursor;
        break;
    case 5:
    case 10:
        shape = Qt::SizeBDiagCursor;
        break;
    default:
        break;
    }
    q_ptr->setCursor(shape);
}

// ---------------------------------------------------------------------------

Widget::Widget(QWidget *parent, Qt::WindowFlags flags)
    : Widget(*new WidgetPrivate(this), parent, flags)
{
}

Widget::Widget(WidgetPrivate &d, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , d(&d)
{
    // Ties the private object to this window whatever pointer it was constructed with; its methods
    // work through q_ptr.
    this->d->q_ptr = this;
    // Moves must arrive with no button down too, or the cursor would not change over the border.
    setMouseTracking(true);
    // Filtering the application rather than this window lets eventFilter see events of other
    // windows and of child widgets.
    qApp->installEventFilter(this);
    connect(this, &QDialog::finished, this, &Widget::onFinished);
}

Widget::~Widget()
{
    // The filter is removed before the private object is freed, because eventFilter reads it. The
    // application object may already be gone here.
    if (qApp)
        qApp->removeEventFilter(this);
    d.reset();
}

void Widget::onFinished(int)
{
    if (d->autoSaveGeometry)
        saveGeometryBy(QString());
}

// Call it once the layout is set, as the shadow is refused without one, and before showing, as
// changing window flags hides a visible window. The outer size grows: 400 x 300 with a strip of 30
// and a shadow of 6 becomes 412 x 342.
void Widget::setupFrame(int frameHeadHeight, bool closeAndMinimize, bool frameless, bool shadow, bool maximize)
{
    if (frameless) {
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
        d->movable = true;
    }
    if (shadow)
        setShadowStyle(6, 5, Qt::white, QColor());
    if (frameHeadHeight > 0)
        installFrameHead(frameHeadHeight, true);
    if (closeAndMinimize)
        installCloseAndMinimizeButtons();
    if (maximize)
        installMaximizeButton();
    setTopLevelStrategy(TopWhenActive);
}

void Widget::setShadowStyle(int padding, int radius, const QColor &background, const QColor &shadow)
{
    QLayout *lay = layout();
    if (!lay || padding < 1) {
        qWarning() << "Widget::setShadowStyle: failed to set shadow style, the widget has no layout or the padding is negative";
        return;
    }
    // Only the difference from the padding already applied is added, so repeated calls do not pile
    // up: going from 6 to 10 widens the window by 8 and each margin by 4.
    const int delta = padding - d->appliedPadding;
    if (delta != 0) {
        resize(width() + 2 * delta, height() + 2 * delta);
        QMargins m = lay->contentsMargins();
        lay->setContentsMargins(m.left() + delta, m.top() + delta, m.right() + delta, m.bottom() + delta);
        d->appliedPadding = padding;
    }
    // Without a compositor the transparent pixels would show black: the shadow
    // is then drawn over the window's own plain background.
    Compositing::setTranslucentBackground(this);
    d->shadowPadding = padding;
    d->radius = radius;
    d->background = background;
    d->shadowColor = shadow.isValid() ? shadow : QColor(100, 100, 100, 255);
    d->shadowEnabled = true;
    d->placeFrameHead();
    d->layoutButtons();
}

// With grow set, the window gets taller by the strip's height and its content moves down by the
// same amount, through the layout's top margin or, without a layout, by moving the direct
// children. Without grow the strip covers whatever lies at the top.
bool Widget::installFrameHead(int height, bool grow)
{
    if (d->frameHead) {
        qWarning() << "Widget::installFrameHead: The frame has already installed";
        return false;
    }
    d->frameHead = new FrameHead(this);
    d->frameHead->resize(width(), height);
    if (grow) {
        resize(width(), this->height() + height);
        if (QLayout *lay = layout()) {
            QMargins m = lay->contentsMargins();
            m.setTop(m.top() + height);
            lay->setContentsMargins(m);
        } else {
            const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
            // Child windows have positions of their own on the screen and must not be shifted.
            for (QWidget *child : children) {
                if (child != d->frameHead && !child->isWindow())
                    child->move(child->x(), child->y() + height);
            }
        }
    }
    d->placeFrameHead();
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    d->frameHead->show();
    d->layoutButtons();
    return true;
}

// Creates only the buttons that are missing, so a second call adds no duplicates. The fixed sizes
// give layoutButtons usable widths before the window has been shown.
void Widget::installCloseAndMinimizeButtons()
{
    if (!d->closeButton) {
        auto *button = new QPushButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setObjectName(QStringLiteral("pushButtonClose"));
        button->setToolTip(tr("关闭"));
        button->setFixedSize(39, 20);
        // Closing through reject emits finished, which is what lets onFinished save the geometry.
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
        d->closeButton = button;
    }
    if (!d->minimizeButton) {
        auto *button = new QPushButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setObjectName(QStringLiteral("pushButtonMinimize"));
        button->setToolTip(QStringLiteral("最小化"));
        button->setFixedSize(28, 20);
        connect(button, &QPushButton::clicked, this, &QWidget::showMinimized);
        d->minimizeButton = button;
    }
    d->layoutButtons();
}

void Widget::installMaximizeButton()
{
    if (d->maximizeButton)
        return;
    auto *button = new QPushButton(this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setObjectName(QStringLiteral("pushButtonMaximize"));
    button->setToolTip(tr("最大化"));
    button->setFixedSize(28, 20);
    connect(button, &QPushButton::clicked, this, &Widget::changedMaxNormalSize);
    d->maximizeButton = button;
    d->layoutButtons();
}

void Widget::setMinimizeButtonEnabled(bool enabled)
{
    if (d->minimizeButton)
        d->minimizeButton->setEnabled(enabled);
}

void Widget::setMovable(bool movable)
{
    d->movable = movable;
}

void Widget::enableResize(bool enable)
{
    d->resizable = enable;
}

// The action is added even without a receiver; only the connection needs all three pointers. The
// member is a string made with the SLOT or SIGNAL macro.
void Widget::addAction(QAction *action, QObject *receiver, const char *member)
{
    QWidget::addAction(action);
    if (action && receiver && member)
        connect(action, SIGNAL(triggered(bool)), receiver, member);
}

bool Widget::show(bool deleteOnClose, bool restoreGeometry, ShowMode mode)
{
    if (mode == KeepExisting || mode == ReplaceExisting) {
        // Hidden windows that still exist are found too. This window matches its own title and
        // class and has to be taken out.
        QList<Widget *> twins = findTopLevelWidgets(windowTitle(), className(), true);
        twins.removeAll(this);
        if (!twins.isEmpty()) {
            if (twins.size() > 1)
                qWarning().noquote() << "Widget::show: There are more than one widget same as current widget,only the first will be took into consideration"
                                     << QStringLiteral("%1:%2").arg(QLatin1String(className()), windowTitle()) << twins.size();
            Widget *twin = twins.first();
            if (mode == KeepExisting) {
                qWarning().noquote() << "Widget::show: The widget is already opened"
                                     << QStringLiteral("%1:%2").arg(QLatin1String(className()), windowTitle());
                // Plain mode skips the twin search, in which the twin would find this window and
                // treat it as the existing one.
                twin->show(false, false, Plain);
                twin->setTopLevelStrategy(twin->topLevelStrategy());
                // Deletion waits for the event loop, since the caller is still inside a call on
                // this object. A false result tells it that the twin was shown instead.
                if (deleteOnClose)
                    deleteLater();
                return false;
            }
            // Closing a visible twin runs reject and finished, so with automatic saving on, its
            // geometry is stored before prepareToShow may read the same key for this window.
            twin->close();
            twin->deleteLater();
        }
    }

    d->prepareToShow(deleteOnClose, restoreGeometry);
    // A plain show would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    else
        QDialog::show();
    activateWindow();
    return true;
}

// Does not look for twins as show() can. With deleteOnClose the dialog is destroyed by the time
// this returns, so the caller may use only the result.
int Widget::exec(bool deleteOnClose, bool restoreGeometry)
{
    d->prepareToShow(deleteOnClose, restoreGeometry);
    return QDialog::exec();
}

void Widget::exit()
{
    // Windows get their close handling before the event loop is told to end; the exit follows even
    // if one of them refuses to close.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

void Widget::changedMaxNormalSize()
{
    // A window without the maximize button cannot be maximized by a double click on its strip
    // either, as that also comes through here.
    if (!d->maximizeButton)
        return;
    if (isMaximized()) {
        showNormal();
        d->maximizeButton->setToolTip(tr("最大化"));
    } else {
        showMaximized();
        d->maximizeButton->setToolTip(tr("还原"));
    }
}

void Widget::setTopLevelStrategy(TopLevelStrategy strategy)
{
    d->topLevelStrategy = strategy;
    switch (strategy) {
    case Normal:
        d->setTopMost(false);
        break;
    case TopWhenActive:
        // Sets the state for this moment; eventFilter follows later activation changes.
        d->setTopMost(isActiveWindow());
        break;
    case TopMost:
        d->setTopMost(true);
        break;
    case AlawysTop: {
        QPointer<Widget> &holder = alwaysTopHolder();
        if (holder && holder != this) {
            qDebug().noquote() << "Widget::setTopLevelStrategy: The TopLevelStrategy::AlawysTop widget has already be set, the widget"
                               << windowTitle()
                               << " will replace it and the older will be set to TopLevelStrategy::TopMost";
            // Demoting to TopMost does not touch the holder, so this call cannot loop back, and
            // the older window still stays above normal ones.
            holder->setTopLevelStrategy(TopMost);
        }
        holder = this;
        d->setTopMost(true);
        break;
    }
    default:
        break;
    }
}

Widget::TopLevelStrategy Widget::topLevelStrategy() const
{
    return static_cast<TopLevelStrategy>(d->topLevelStrategy);
}

// A Widget titled "Log" gives "UI/Widget/Log/geometry". Changing the title, also through
// setTitleTag, therefore changes the key.
QString Widget::geometryKey() const
{
    return QStringLiteral("UI/%1/%2/geometry").arg(QLatin1String(className()), windowTitle());
}

void Widget::saveGeometryBy(const QString &key)
{
    const QString k = key.isEmpty() ? geometryKey() : key;
    ApplicationConfigManager::instance()->setData(k, saveGeometry(), true);
}

bool Widget::restoreGeometryBy(const QString &key)
{
    const QString k = key.isEmpty() ? geometryKey() : key;
    const QVariant value = ApplicationConfigManager::instance()->getData(k, true, QVariant());
    // A missing entry yields an empty byte array, for which restoreGeometry returns false and
    // leaves the window as it was.
    const bool ok = restoreGeometry(value.toByteArray());
    qDebug().noquote() << "Widget::restoreGeometryBy: " << k << geometry() << (ok ? "true" : "false");
    return ok;
}

void Widget::setAutoSaveGeometry(bool on)
{
    d->autoSaveGeometry = on;
}

void Widget::setTitleTag(const QString &tag, const QString &format)
{
    if (tag == d->titleTag && format == d->titleTagFormat)
        return;
    auto decoration = [](const QString &fmt, const QString &t) {
        // A format without a place marker is used as it stands, since arg() would print a warning
        // for it.
        return fmt.contains(QLatin1String("%1")) ? fmt.arg(t) : fmt;
    };
    QString title = windowTitle();
    // The old decoration is rebuilt from the old tag and format, so it must be removed before they
    // are overwritten. With the format " [%1]", "Map [A]" becomes "Map [B]" instead of "Map [A]
    // [B]".
    if (!d->titleTagFormat.isEmpty())
        title.remove(decoration(d->titleTagFormat, d->titleTag), Qt::CaseSensitive);
    d->titleTag = tag;
    d->titleTagFormat = format;
    title += decoration(format, tag);
    setWindowTitle(title);
}

QString Widget::titleTag() const
{
    return d->titleTag;
}

const char *Widget::className() const
{
    // metaObject() is virtual, so this names the most derived class that has Q_OBJECT; a subclass
    // without the macro reports its base's name and counts as the same class in searches.
    const QMetaObject *meta = metaObject();
    if (!meta) {
        qWarning() << "Widget::className: The metaObj is null";
        return nullptr;
    }
    return meta->className();
}

// Other kinds of QWidget are passed over, and a null className accepts any class. With exact off,
// an empty text matches any Widget, because every string contains the empty one.
static QList<Widget *> matchWidgets(const QWidgetList &widgets, const QString &text, const char *className,
                                    bool exact, bool byTag)
{
    QList<Widget *> found;
    for (QWidget *w : widgets) {
        auto *widget = qobject_cast<Widget *>(w);
        if (!widget)
            continue;
        const QString value = byTag ? widget->titleTag() : widget->windowTitle();
        if (!titleMatches(value, text, exact))
            continue;
        if (className) {
            const char *name = widget->className();
            if (!name || std::strcmp(name, className) != 0)
                continue;
        }
        found.append(widget);
    }
    return found;
}

QList<Widget *> Widget::findWidgets(const QString &title, const char *className, bool exact)
{
    return matchWidgets(QApplication::allWidgets(), title, className, exact, false);
}

Widget *Widget::findWidget(const QString &title, const char *className, bool exact)
{
    return findWidgets(title, className, exact).value(0, nullptr);
}

QList<Widget *> Widget::findTopLevelWidgets(const QString &title, const char *className, bool exact)
{
    return matchWidgets(QApplication::topLevelWidgets(), title, className, exact, false);
}

QList<Widget *> Widget::findWidgetsByTag(const QString &tag, const char *className, bool exact)
{
    // Tags are looked up among top-level windows only, while findWidgets also covers embedded
    // widgets.
    return matchWidgets(QApplication::topLevelWidgets(), tag, className, exact, true);
}

Widget *Widget::findWidgetByTag(const QString &tag, const char *className, bool exact)
{
    return findWidgetsByTag(tag, className, exact).value(0, nullptr);
}

bool Widget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (d->topLevelStrategy == TopWhenActive) {
            if (event->type() == QEvent::WindowActivate)
                d->setTopMost(true);
            else if (event->type() == QEvent::WindowDeactivate)
                d->setTopMost(false);
        }
    } else {
        if (event->type() == QEvent::WindowActivate) {
            // Something else became active, so the window raises itself again above other
            // stay-on-top windows.
            if (d->topLevelStrategy == AlawysTop)
                raise();
        } else if (event->type() == QEvent::MouseMove) {
            // Once the mouse is over a child or another window, this window's own move handler no
            // longer runs, and a resize cursor would stay behind. During a drag the cursor is left
            // alone.
            if (d->pressRegion == 0 && !d->mouseGrabbed && cursor().shape() != Qt::ArrowCursor)
                setCursor(Qt::ArrowCursor);
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && d->frameHead && watched == d->frameHead)
        changedMaxNormalSize();
    return QDialog::eventFilter(watched, event);
}

void Widget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint global = event->screenPos().toPoint();
    // The region is settled once per press and kept until release, so a fast drag does not lose
    // its edge when the mouse runs ahead of the window.
    d->pressRegion = d->hitTestBorder(global.x(), global.y());
    if (d->pressRegion == RegionInside && d->movable) {
        d->pressOffsetX = global.x() - pos().x();
        d->pressOffsetY = global.y() - pos().y();
    }
    // The grab keeps moves coming while the mouse is outside the window.
    grabMouse();
    d->mouseGrabbed = true;
    event->accept();
}

void Widget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->screenPos().toPoint();
    if (d->movable && d->pressRegion == RegionInside) {
        // Dragging a maximized window first restores it, with the grip scaled to the smaller size:
        // pressed at 1000 of 1920 with a normal width of 960, the grip becomes 500. Both sizes
        // must be read before showNormal() changes them.
        if (isMaximized()) {
            const QRect normal = normalGeometry();
            const qreal rw = width() > 0 ? qreal(normal.width()) / width() : 1.0;
            const qreal rh = height() > 0 ? qreal(normal.height()) / height() : 1.0;
            const int ox = d->pressOffsetX;
            const int oy = d->pressOffsetY;
            const int nox = qRound(rw * ox);
            const int noy = qRound(rh * oy);
            showNormal();
            // Some window systems leave the size to the window manager.
            setGeometry(QRect(QPoint(ox - nox, oy - noy), normal.size()));
            d->pressOffsetX = nox;
            d->pressOffsetY = noy;
        }
        move(global.x() - d->pressOffsetX, global.y() - d->pressOffsetY);
    }
    // Here the region held since the press picks the edges to move, two at a corner. The shadow
    // width is added outwards so that the painted edge follows the mouse: at x = 106 with a shadow
    // of 6, the left side goes to 100.
    if (d->resizable && !isMaximized()) {
        const int region = d->pressRegion;
        if (region & (RegionTop | RegionLeft | RegionRight | RegionBottom)) {
            const int s = d->shadowEnabled ? d->shadowPadding : 0;
            QRect r = geometry();
            if (region & RegionLeft)
                r.setLeft(global.x() - s);
            if (region & RegionRight)
                r.setRight(global.x() + s);
            if (region & RegionTop)
                r.setTop(global.y() - s);
            if (region & RegionBottom)
                r.setBottom(global.y() + s);
            // A size below the minimum is dropped whole; setGeometry would limit the size but
            // still move the corner, pushing the window along on a left or top drag.
            if (r.width() >= minimumWidth() && r.height() >= minimumHeight())
                setGeometry(r);
        } else {
            d->updateCursor(d->hitTestBorder(global.x(), global.y()));
        }
    }
    event->accept();
}

void Widget::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any button ends the drag, and a cleared region lets later moves pick the hover
    // cursor again.
    d->pressRegion = 0;
    d->mouseGrabbed = false;
    setCursor(Qt::ArrowCursor);
    releaseMouse();
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mouseReleaseEvent(event);
}

void Widget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // QDialog would reject the dialog on Escape; returning before its handler keeps the window
        // open.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Widget::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
}

void Widget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
}

void Widget::paintEvent(QPaintEvent *event)
{
    if (!d->shadowEnabled) {
        QWidget::paintEvent(event);
        return;
    }
    const int p = isMaximized() ? 0 : d->shadowPadding;
    const int radius = d->radius;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (p > 0) {
        QColor color = d->shadowColor;
        if (!isActiveWindow())
            color = color.lighter(150);
        // Draws one outline per shadow pixel from the body's edge outwards, fading with the square
        // root of the distance: for a padding of 6, alpha is 255 at i = 0, 150 at i = 1 and 22 at
        // i = 5.
        for (int i = 0; i < p; ++i) {
            QPainterPath path = roundedPath(QRectF(p - i, p - i, width() - 2 * (p - i), height() - 2 * (p - i)), radius);
            path.setFillRule(Qt::WindingFill);
            color.setAlpha(int(255 - std::sqrt(double(i)) * 255 / std::sqrt(double(p))));
            painter.setPen(QPen(color, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
    QWidget::paintEvent(event);
    int h = 0;
    // The body starts radius pixels above the strip's lower edge, so its rounded upper corners lie
    // behind the strip: a height of 30 and a radius of 5 give h = 25. A strip no taller than the
    // radius leaves h at 0.
    if (d->frameHead && d->frameHead->height() > radius)
        h = d->frameHead->height() - radius;
    QPainterPath background = roundedPath(QRectF(p, p + h, width() - 2 * p, height() - 2 * p - h), radius);
    painter.fillPath(background, QBrush(d->background));
}

void Widget::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Strip and buttons are outside the layout and have to be moved by hand, the strip first
    // because the buttons' title margin is measured against it.
    d->placeFrameHead();
    d->layoutButtons();
}
