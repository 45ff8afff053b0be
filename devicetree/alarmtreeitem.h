#pragma once

#include "ostrel_devicetree_export.h"

#include "core/alarminfo.h"
#include "devicetree/treeitem.h"

#include <QStringList>

namespace RowForms {
class AlarmItemWidget;
}

// The row of one alarm: level icon and name, message, time and a confirm
// button that acknowledges the alarm at the cloud.
class OSTREL_DEVICETREE_EXPORT AlarmTreeItem : public TreeItem
{
    Q_OBJECT

public:
    AlarmTreeItem();
    explicit AlarmTreeItem(const AlarmInfo &info);
    ~AlarmTreeItem() override;

    const AlarmInfo &info() const { return m_info; }
    void setInfo(const AlarmInfo &info);
    RowForms::AlarmItemWidget *form() const { return m_form; }

    bool contains(const QString &text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const override;
    QStringList sortKeys() const override;
    QString key() const override;
    TreeItem &operator=(const TreeItem &other) override;

    // The group an alarm's row is filed under: "<device name>(<serial number>)".
    static QString groupNameOf(const AlarmInfo &info);
    // Sets the row's texts again in the language now installed.
    void retranslate();

public slots:
    void updateItem() override;
    void confirmWarning();

private:
    static QStringList levelNames();

    AlarmInfo m_info;
    RowForms::AlarmItemWidget *m_form = nullptr;
    QStringList m_icons;
    QStringList m_levels;
};
