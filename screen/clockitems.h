/*
 * Declares the screen items that show the time, the date and the weekday, together with the clock
 * they share. The time and date items take a format either as a string or as a position in a fixed
 * list, and a position outside the list is refused with a warning. The weekday item has no format
 * and works through states.
 */
#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

#include <QDateTime>
#include <functional>

// The clock the time, date and week displays read (the local time; tests set
// their own).
namespace ScreenClock {
OSTREL_SCREEN_EXPORT QDateTime now();
// The function is called anew for each reading; an empty one restores the system time.
OSTREL_SCREEN_EXPORT void setSource(const std::function<QDateTime()> &source);
} // namespace ScreenClock

class OSTREL_SCREEN_EXPORT TimeDisplay : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(QString format READ format WRITE setFormat)
public:
    TimeDisplay(AbstractItem *parent, QGraphicsScene *scene);
    ~TimeDisplay() override;
    QString format() const;
    void setFormat(const QString &format);
    // A position of the time format list.
    void setFormat(int position);
    static const QStringList &formats();
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// Format and separator belong together: changing the separator rewrites the format, and choosing a
// format by position inserts the current separator.
class OSTREL_SCREEN_EXPORT DateDisplay : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(QString format READ format WRITE setFormat)
    Q_PROPERTY(QString separator READ separator WRITE setSeparator)
public:
    DateDisplay(AbstractItem *parent, QGraphicsScene *scene);
    ~DateDisplay() override;
    QString format() const;
    // Stored as given; the separator is not derived from it.
    void setFormat(const QString &format);
    QString separator() const;
    void setSeparator(const QString &separator);
    void setFormat(int position);
    void setSeparator(int position);
    static const QStringList &formats();
    static const QStringList &separators();
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// The day of the week as one of seven states (Sunday 0 to Saturday 6).
class OSTREL_SCREEN_EXPORT WeekDisplay : public AbstractItem
{
    Q_OBJECT
public:
    WeekDisplay(AbstractItem *parent, QGraphicsScene *scene);
    ~WeekDisplay() override;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

private slots:
    // Run by a one-second timer; sets the state when the weekday has changed.
    void updateState();
};
