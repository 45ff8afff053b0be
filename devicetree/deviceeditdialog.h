#pragma once

#include "ostrel_devicetree_export.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class LineEdit;

// Plain modal dialog picking or typing the group a device moves to.
class OSTREL_DEVICETREE_EXPORT DeviceEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceEditDialog(QWidget *parent = nullptr);
    ~DeviceEditDialog() override;

    void setSerialNumber(const QString &sn);
    QString serialNumber() const;
    void setSerialNumberEnabled(bool enabled);
    void setGroups(const QStringList &groups);
    void setCurrentGroup(const QString &group);
    QString getGroup() const;

private:
    LineEdit *lineEditSerialNumber;
    QComboBox *comboBoxGroup;
};

// Plain modal dialog editing a group's name.
class OSTREL_DEVICETREE_EXPORT GroupNameEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GroupNameEditDialog(QWidget *parent = nullptr);
    ~GroupNameEditDialog() override;

    void setGroupName(const QString &name);
    QString getGroupName() const;

private:
    LineEdit *lineEditGroupName;
};
