#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

class WidgetItemPrivate;

// The host of a widget shown inside a screen, fitted to the key points.
class OSTREL_SCREEN_EXPORT WidgetItem : public AbstractItem
{
    Q_OBJECT
public:
    ~WidgetItem() override;
    bool setWidget(QWidget *widget);
    QWidget *widget() const;

public slots:
    void updateWidgetGeometry();

protected:
    WidgetItem(WidgetItemPrivate &dd, AbstractItem *parent, QGraphicsScene *scene);
};
