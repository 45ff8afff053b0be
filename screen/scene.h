#pragma once

#include "ostrel_screen_export.h"

#include "core/color.h"
#include "screen/itemfactory.h"

#include <QGraphicsScene>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

class AbstractItem;
class ScenePrivate;

// One screen of a panel project: the Scene row's properties, the background
// (a fill brush or a picture stretched over the screen), the items, and the
// input routed to them by mode.
class OSTREL_SCREEN_EXPORT Scene : public QGraphicsScene
{
    Q_OBJECT
    Q_PROPERTY(int ID READ getID WRITE setID)
    Q_PROPERTY(int Type READ getType WRITE setType)
    Q_PROPERTY(QString Name READ getName WRITE setName)
    Q_PROPERTY(bool BcgMode READ getBcgMode WRITE setBcgMode)
    Q_PROPERTY(Color BcgColor READ getBcgColor WRITE setBcgColor)
    Q_PROPERTY(Color FhdColor READ getFhdColor WRITE setFhdColor)
    Q_PROPERTY(int BcgStyle READ getBcgStyle WRITE setBcgStyle)
    Q_PROPERTY(QString PicPath READ getPicPath WRITE setPicPath)
    Q_PROPERTY(double Width READ getWidth WRITE setWidth NOTIFY sizeChanged)
    Q_PROPERTY(double Height READ getHeight WRITE setHeight NOTIFY sizeChanged)

public:
    enum SceneType { Screen = 0, Window = 1, Keyboard = 2 };
    Q_ENUM(SceneType)
    enum WorkingMode { IDEL = 0, Drawing = 1, Editing = 2, Working = 3 };
    Q_ENUM(WorkingMode)

    explicit Scene(QObject *parent = nullptr);
    ~Scene() override;

    int getID() const;
    void setID(int id);
    int getType() const;
    void setType(int type);
    QString getName() const;
    void setName(const QString &name);
    bool getBcgMode() const;
    void setBcgMode(bool pictureMode);
    Color getBcgColor() const;
    void setBcgColor(const Color &color);
    Color getFhdColor() const;
    void setFhdColor(const Color &color);
    int getBcgStyle() const;
    void setBcgStyle(int style);
    QString getPicPath() const;
    void setPicPath(const QString &path);
    double getWidth() const;
    void setWidth(double width);
    double getHeight() const;
    void setHeight(double height);

    // The device whose project folder holds the background picture: the
    // current device when the scene was made, unless set.
    QString deviceKey() const;
    void setDeviceKey(const QString &key);

    void setMode(int mode);
    int getMode() const;
    QList<AbstractItem *> abstractItems() const;
    QList<AbstractItem *> topLevelItems() const;
    // The items whose press is due, in the order they took it.
    QList<AbstractItem *> pressedItems() const;

signals:
    void cliked(QPointF point);
    void doubleCliked(AbstractItem *item);
    void drawingModeExit();
    void drawingModeEnterd();
    void sizeChanged(QRectF sceneRect);
    void statusUpdated(QString message);

public slots:
    void setItemConstructor(PItemConstructor constructor);
    void sendItemSelectedMessage(AbstractItem *item, bool isSelected);
    void clearSecene();
    void deletePItem(AbstractItem *item);
    void deleteItem(QGraphicsItem *item, bool flagMessage = true);
    void deleteAllItem();
    // Ends every due press as a release: the screen is switched away, leaves
    // Working or loses its window.
    void releasePresses();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

    void updateSceneRect();
    void updateBackground();
    void setItemsMode(int itemState);
    AbstractItem *createItem(PItemConstructor constructor);

private:
    std::unique_ptr<ScenePrivate> d;
};
