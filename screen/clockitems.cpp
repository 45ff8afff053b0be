/*
 * Shows the time, the date and the weekday on a screen, each item being refreshed by its own
 * repeating timer. The three items read ScreenClock::now(), so one replaceable source sets the
 * clock for them all. The time and date items format the reading when they are drawn, with a
 * format kept in their private object, while the weekday item turns it into a state number. The
 * private object handed to the base constructor must be of the item's own type, because the
 * accessors cast to it without a check.
 */
#include "screen/clockitems.h"

#include "screen/abstractitem_p.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

namespace {

std::function<QDateTime()> &clockSource()
{
    // Lives inside the function so that it is built on first use, whatever the order in which
    // other static objects start.
    static std::function<QDateTime()> source;
    return source;
}

} // namespace

namespace ScreenClock {

// An empty source means the system's local time, so passing an empty function to setSource() goes
// back to it.
QDateTime now() { return clockSource() ? clockSource()() : QDateTime::currentDateTime(); }
void setSource(const std::function<QDateTime()> &source) { clockSource() = source; }

} // namespace ScreenClock

class TimeDisplayPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    QString format = QStringLiteral("HH:mm:ss");
};

class DateDisplayPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // The format must contain the separator below, because setSeparator() finds the places to
    // change by searching for it.
    QString format = QStringLiteral("yy MM dd");
    QString separator = QStringLiteral(" ");
};

class WeekDisplayPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Qt numbers the days 1 to 7, so 0 matches no valid date and the first tick sets the state.
    int lastDayOfWeek = 0;
};

// ---- TimeDisplay ---------------------------------------------------------------

TimeDisplay::TimeDisplay(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new TimeDisplayPrivate(nullptr), parent, scene)
{
    TextVO text = getText();
    // 132 is 0x84, which is AlignVCenter (0x80) plus AlignHCenter (0x04), so the text sits in the
    // middle.
    text.setAlignment(Qt::Alignment(132));
    setText(text);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &AbstractItem::redrawItem);
    timer->start(1000);
}
TimeDisplay::~TimeDisplay() = default;

const QStringList &TimeDisplay::formats()
{
    static const QStringList list{"HH:mm", "HH:mm:ss", "HH-mm-ss", "HH-mm"};
    return list;
}

QString TimeDisplay::format() const { return static_cast<const TimeDisplayPrivate *>(d_func())->format; }
// Asks for no redraw, unlike the date item; the one-second timer brings the new format to the
// screen.
void TimeDisplay::setFormat(const QString &format) { static_cast<TimeDisplayPrivate *>(d_func())->format = format; }

void TimeDisplay::setFormat(int position)
{
    if (position < 0 || position >= formats().size()) {
        qWarning() << "TimeDisplay::setFormat: index" << position << "out of range";
        return;
    }
    setFormat(formats().at(position));
}

void TimeDisplay::drawItem(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Paints nothing itself: the formatted time becomes the item's text. With "HH-mm", 14:05:09
    // gives "14-05".
    setTextString(ScreenClock::now().time().toString(format()));
}

AbstractItem *TimeDisplay::clone(AbstractItem *parent, QGraphicsScene *scene) { return new TimeDisplay(parent, scene); }
QString TimeDisplay::typeName() const { return QStringLiteral("TimeDisplay"); }

// ---- DateDisplay ---------------------------------------------------------------

DateDisplay::DateDisplay(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new DateDisplayPrivate(nullptr), parent, scene)
{
    TextVO text = getText();
    text.setAlignment(Qt::Alignment(132));
    setText(text);
    // The minute timer first fires after 60 seconds, so this asks for an early redraw, once the
    // event loop runs and the constructor is done.
    QTimer::singleShot(0, this, &AbstractItem::redrawItem);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &AbstractItem::redrawItem);
    // After midnight the old date can stay for up to a minute.
    timer->start(60000);
}
DateDisplay::~DateDisplay() = default;

const QStringList &DateDisplay::formats()
{
    static const QStringList list{"yy MM dd", "yyyy MM dd", "MM dd yy", "MM dd yyyy", "dd MM yy", "dd MM yyyy"};
    return list;
}

const QStringList &DateDisplay::separators()
{
    static const QStringList list{"/", ".", "-"};
    return list;
}

QString DateDisplay::format() const { return static_cast<const DateDisplayPrivate *>(d_func())->format; }

void DateDisplay::setFormat(const QString &format)
{
    static_cast<DateDisplayPrivate *>(d_func())->format = format;
    redrawItem();
}

QString DateDisplay::separator() const { return static_cast<const DateDisplayPrivate *>(d_func())->separator; }

void DateDisplay::setSeparator(const QString &separator)
{
    OSTREL_ITEM_D(DateDisplay);
    if (separator == dd->separator)
        return;
    // Swaps the separator inside the current format: "yy MM dd" with "/" replacing " " becomes
    // "yy/MM/dd". An empty old separator marks no place in the format, which then stays as it is.
    if (!dd->separator.isEmpty())
        dd->format.replace(dd->separator, separator);
    dd->separator = separator;
    redrawItem();
}

void DateDisplay::setFormat(int position)
{
    OSTREL_ITEM_D(DateDisplay);
    if (position < 0 || position >= formats().size()) {
        qWarning() << "DateDisplay::setFormat: index " << position << "out of range";
        return;
    }
    QString format = formats().at(position);
    // The list is written with spaces as placeholders, so position 1 with the separator "-" gives
    // "yyyy-MM-dd".
    format.replace(QLatin1Char(' '), dd->separator);
    dd->format = format;
    redrawItem();
}

void DateDisplay::setSeparator(int position)
{
    if (position < 0 || position >= separators().size()) {
        qWarning() << "DateDisplay::setSeparator: index " << position << "out of range";
        return;
    }
    setSeparator(separators().at(position));
}

void DateDisplay::drawItem(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
    setTextString(ScreenClock::now().date().toString(format()));
}

AbstractItem *DateDisplay::clone(AbstractItem *parent, QGraphicsScene *scene) { return new DateDisplay(parent, scene); }
QString DateDisplay::typeName() const { return QStringLiteral("DateDisplay"); }

// ---- WeekDisplay ---------------------------------------------------------------

WeekDisplay::WeekDisplay(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new WeekDisplayPrivate(nullptr), parent, scene)
{
    // No state is set here, so the first one comes with the first tick, about a second later.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &WeekDisplay::updateState);
    timer->start(1000);
}
WeekDisplay::~WeekDisplay() = default;

void WeekDisplay::updateState()
{
    OSTREL_ITEM_D(WeekDisplay);
    const int day = ScreenClock::now().date().dayOfWeek();
    // Ticks within the same day end here, so the state is set once per day change.
    if (day == dd->lastDayOfWeek)
        return;
    dd->lastDayOfWeek = day;
    // Sunday is 7 in Qt and becomes 0; Monday to Saturday keep 1 to 6.
    setState(day % 7);
}

void WeekDisplay::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QBrush brush = getBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(getBoundRect(), brush);
}

AbstractItem *WeekDisplay::clone(AbstractItem *parent, QGraphicsScene *scene) { return new WeekDisplay(parent, scene); }
QString WeekDisplay::typeName() const { return QStringLiteral("WeekDisplay"); }
