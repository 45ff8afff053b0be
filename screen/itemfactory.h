#pragma once

#include "ostrel_screen_export.h"

#include <QList>
#include <QMap>

class AbstractItem;
class QGraphicsScene;

// How an item is made: parent item, scene; the caller owns the result.
using PItemConstructor = AbstractItem *(*)(AbstractItem *parent, QGraphicsScene *scene);

// Turns a control type code into a new screen item: the 31 codes a project
// can contain.
class OSTREL_SCREEN_EXPORT ItemFactory
{
public:
    virtual ~ItemFactory();
    static ItemFactory *instance();
    virtual void release();
    // The first registration of a code wins.
    virtual bool registerCreator(int code, const PItemConstructor &creator);
    virtual QList<int> types();
    // Null for an unregistered code.
    virtual AbstractItem *create(int code, AbstractItem *parent, QGraphicsScene *scene);

private:
    ItemFactory();
    QMap<int, PItemConstructor> m_creators;
};
