/*
 * Keeps a widget item's proxy in a QPointer, so a proxy already destroyed elsewhere is not deleted
 * again.
 */
#pragma once

#include "screen/abstractitem_p.h"
#include "screen/widgetitem.h"

#include <QGraphicsProxyWidget>
#include <QPointer>

class WidgetItemPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    ~WidgetItemPrivate() override
    {
        if (proxy)
            proxy->deleteLater();
    }
    QPointer<QGraphicsProxyWidget> proxy;
};
