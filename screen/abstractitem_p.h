/*
 * Holds the state behind each screen item: geometry, appearance, press progress and variable
 * links. An item class with more fields derives from the struct-like class here and reaches them
 * through the OSTREL_ITEM_D cast, while the base keeps using the same object through its own
 * pointer.
 */
#pragma once

// The private data of the screen items; only the item sources include it.

#include "screen/abstractitem.h"

#include <QCursor>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

class MemoryBlockVariable;

class AbstractItemPrivate
{
public:
    explicit AbstractItemPrivate(AbstractItem *item);
    // Virtual because the item deletes this object through a base pointer; without it the members
    // of derived classes would not be destroyed.
    virtual ~AbstractItemPrivate();

    // The button constructors pass null here, so it has to be set before code such as
    // getInputedValue() follows it.
    AbstractItem *q;
    int ID = 0;
    bool flagDrawingBound = false;
    bool flagDrawText = false;
    bool flagDrawHighlight = false;
    bool hovered = false;
    bool flagDrawInvalid = true;
    ControlStyleVO style;
    TextVO text;
    PictureVO picture;
    int alignment = 132;
    QRectF boundRect;
    QRectF keyPointsBoundRect;
    QPointF offsetFromParent;
    QCursor defaultCursor = QCursor(Qt::SizeAllCursor);
    QCursor lockedCursor = QCursor(Qt::ArrowCursor);
    QCursor invalidCursor = QCursor(Qt::ForbiddenCursor);
    QCursor drawingCursor = QCursor(Qt::CrossCursor);
    QCursor editingCursor = QCursor(Qt::SizeAllCursor);
    QCursor workingCursor = QCursor(Qt::ArrowCursor);
    int keyPointNumbers = 2;
    int keyPointMinNumber = 2;
    bool isLocked = false;
    QList<QPointF> keyPoints;
    // Null can stand for no point, which a plain QPointF could not tell from (0, 0).
    std::unique_ptr<QPointF> reservedPoint;
    QPainterPath path;
    QPainterPath shapeCache;
    QRectF shapeRect;
    bool shapeValid = false;
    bool isDecoration = false;
    QPointF alignPos;
    int alignLocation = 0;
    AbstractItem *parentPItem = nullptr;
    bool paintSuspended = false;
    int resizeStrategy = AbstractItem::Normal;
    QList<AbstractItem *> resizeItems;
    int itemState = 0;
    bool created = false; // finishedCreate() was emitted
    QTimer pressTimer;
    QTimer twinkleTimer;
    TextVO backupText;
    ControlStyleVO backupStyle;
    int pressTime = 0;
    int pressEffectButton = Qt::LeftButton;
    int triggerMode = 0;
    int hotKey = 0;
    QList<QVariantHash> statePros;
    QVariantHash invalidStatePros;
    int state = 0;
    QPointer<MemoryBlockVariable> monitorVar;
    QPointer<MemoryBlockVariable> writeVar;
    // Kept so that exactly this link can be cut when the monitored variable changes.
    QMetaObject::Connection monitorConnection;
    bool pressed = false;
    bool keyPressed = false;
    bool pressTimeReached = false;
    bool pressTookEffect = false;
    int renderHint = 1;
    bool enable = true;
    bool emitAfterPressEffected = true;
    bool autoWrapWord = false;
    QString deviceKey;
    // Mutable so that the const warnOnce() can record a cause.
    mutable QSet<QString> warned;
};

// The solid brush of a colour text ("R+G+B[+A]").
QBrush solidBrushOf(const QString &colorText);

// The private data of an item class, through the base's pointer.
#define OSTREL_ITEM_D(Class) auto *const dd = static_cast<Class##Private *>(d_func())
