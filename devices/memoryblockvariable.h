#pragma once

#include "ostrel_devices_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class MemoryBlockVariablePrivate;

// One panel variable as the screen items see it: its identity and its current
// value as texts, one per element. Writes are only requested through signals;
// a value changes when the panel reports it.
class OSTREL_DEVICES_EXPORT MemoryBlockVariable : public QObject
{
    Q_OBJECT
public:
    MemoryBlockVariable(int projectValue, int &dataType, int length);
    ~MemoryBlockVariable() override;

    int id() const;
    void setId(int id);
    QString name() const;
    void setName(const QString &name);
    QString caption() const;
    void setCaption(const QString &caption);
    int dataType() const;
    void setDataType(int &dataType);
    int length() const;
    void setLength(int &length);
    int projectValue() const;
    void setProjectValue(int &value);
    QStringList values() const;
    bool isLocked() const;

    virtual QString typeName() const;
    static int elementSize(const int &dataType);
    int byteSize() const;

    QString toString() const;
    double toDouble(bool *ok = nullptr) const;
    int toInt(bool *ok = nullptr) const;
    bool setValues(const QStringList &values);

    void lockVar(int msec);
    void lockVar();
    void unLockVar();
    void printInfo() const;

signals:
    void valueChanged(const QString &value);
    void valueChanged(const QStringList &values);
    void requestSetValue(const QString &value);
    void requestAddValue(double delta);

public slots:
    bool setValue(const QString &value);
    void addValue(double delta);

private:
    std::unique_ptr<MemoryBlockVariablePrivate> d;
};
