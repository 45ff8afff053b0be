#pragma once

#include "ostrel_devicetree_export.h"

#include "widgets/kit/widget.h"

#include <QStringList>

class AlarmTreeWidget;
class QButtonGroup;
class QToolButton;

// Frameless window "报警管理" around an alarm tree for one or several panels;
// closing it ends their polling.
class OSTREL_DEVICETREE_EXPORT AlarmOperatorDialog : public Widget
{
    Q_OBJECT

public:
    explicit AlarmOperatorDialog(const QStringList &sns, QWidget *parent = nullptr);
    ~AlarmOperatorDialog() override;

    void setDeviceSns(const QStringList &sns);
    QStringList deviceSns() const;
    AlarmTreeWidget *treeWidget() const { return m_tree; }

    // A device row's road: one serial number, title tag "(%1)", show mode 1.
    static AlarmOperatorDialog *openFor(const QString &sn);

private:
    AlarmTreeWidget *m_tree = nullptr;
};
