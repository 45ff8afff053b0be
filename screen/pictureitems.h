#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"
#include "screen/widgetitem.h"

#include <QImageReader>

class QTimer;

// A fixed picture.
class OSTREL_SCREEN_EXPORT StaticPicture : public AbstractItem
{
    Q_OBJECT
public:
    StaticPicture(AbstractItem *parent, QGraphicsScene *scene);
    ~StaticPicture() override;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// A picture chosen by state: the state follows the monitor variable or a timer.
class OSTREL_SCREEN_EXPORT PictureDisplay : public AbstractItem
{
    Q_OBJECT
public:
    PictureDisplay(AbstractItem *parent, QGraphicsScene *scene);
    ~PictureDisplay() override;

    int statusType() const;
    void setStatusType(int type);
    int statusCount() const;
    // At most MaxStates; more is refused with a warning.
    void setStatusCount(int count);
    int autoSwitchPeriod() const;
    void setAutoSwitchPeriod(int period);

    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

protected slots:
    void onValueChanged(QString value);
    void onAutoSwitchTimeOut();
};

// An animated GIF played in a hosted label, optionally only while a bit
// condition holds.
class OSTREL_SCREEN_EXPORT GIFDisplay : public WidgetItem
{
    Q_OBJECT
    Q_PROPERTY(QString gifPath READ gifPath WRITE setGifPath)
public:
    GIFDisplay(AbstractItem *parent, QGraphicsScene *scene);
    ~GIFDisplay() override;

    QString gifPath() const;
    // Only a regular file within the picture size bound plays.
    void setGifPath(const QString &path);
    void setBitCtrl(int id);
    bool isPlaying() const;

    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

public slots:
    void startPlay();
    void stopPlay();
    void errorMovie(QImageReader::ImageReaderError error);
    void playBitCtrol(bool isValid);

private slots:
    void updateMovieSize();
};
