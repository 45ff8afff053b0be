#pragma once

#include "ostrel_devicetree_export.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;
class TreeItem;

// The prompts a tree's right-click actions need: a new row, a group name, a
// target group. An empty answer means the prompt was cancelled.
class OSTREL_DEVICETREE_EXPORT TreeWidgetOperator
{
public:
    explicit TreeWidgetOperator(QWidget *widget);
    virtual ~TreeWidgetOperator();

    // A new LAN row "0000000000" / "新设备"; the caller owns it.
    virtual TreeItem *createItem();
    virtual QString askGroupName(const QString &currentName);
    virtual QString chooseGroup(const QStringList &groups);

private:
    QPointer<QWidget> m_widget;
};
