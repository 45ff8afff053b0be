/*
 * Holds one variable as a list of texts together with its type code, length and labels, and
 * converts the texts to numbers on request. New values pass through setValues() or setValue(),
 * which refuse them while the variable is locked and signal only a real change. A lock lasts until
 * unLockVar(), called directly or by the timer that lockVar(msec) starts. The type code decides
 * both the shown type name and the size in bytes.
 */
#include "devices/memoryblockvariable.h"

#include <QDebug>
#include <QLocale>
#include <QTimer>

class MemoryBlockVariablePrivate
{
public:
    int id = 0;
    QString name;
    QString caption;
    QStringList values;
    int projectValue = 0;
    int length = 0;
    // Codes 0 to 9 are known types, -1 marks an invalid one; typeName() and elementSize() must
    // agree on them.
    int dataType = -1;
    bool locked = false;
    // Stays null until the first timed lock.
    QTimer *unlockTimer = nullptr;
};

// dataType is copied, so later changes to the caller's variable have no effect here; the non-const
// reference only means that a literal cannot be passed.
MemoryBlockVariable::MemoryBlockVariable(int projectValue, int &dataType, int length)
    : d(new MemoryBlockVariablePrivate)
{
    d->projectValue = projectValue;
    d->dataType = dataType;
    d->length = length;
}

MemoryBlockVariable::~MemoryBlockVariable() = default;

int MemoryBlockVariable::id() const { return d->id; }
void MemoryBlockVariable::setId(int id) { d->id = id; }
QString MemoryBlockVariable::name() const { return d->name; }
void MemoryBlockVariable::setName(const QString &name) { d->name = name; }
QString MemoryBlockVariable::caption() const { return d->caption; }
void MemoryBlockVariable::setCaption(const QString &caption) { d->caption = caption; }
int MemoryBlockVariable::dataType() const { return d->dataType; }
void MemoryBlockVariable::setDataType(int &dataType) { d->dataType = dataType; }
int MemoryBlockVariable::length() const { return d->length; }
void MemoryBlockVariable::setLength(int &length) { d->length = length; }
int MemoryBlockVariable::projectValue() const { return d->projectValue; }
void MemoryBlockVariable::setProjectValue(int &value) { d->projectValue = value; }
QStringList MemoryBlockVariable::values() const { return d->values; }
bool MemoryBlockVariable::isLocked() const { return d->locked; }

QString MemoryBlockVariable::typeName() const
{
    switch (d->dataType) {
    case -1: return tr("无效类型");
    case 0: return tr("16位正整数");
    case 1: return tr("32位正整数");
    case 2: return tr("16位整数");
    case 3: return tr("32位整数");
    case 4: return tr("16位BCD码");
    case 5: return tr("32位BCD码");
    case 6: return tr("浮点数");
    case 7:
    case 9: return tr("字符");
    case 8: return tr("布尔值");
    default: return tr("未知类型");
    }
}

// Bytes per element, 0 for a code without a known size, which makes byteSize() 0 as well.
int MemoryBlockVariable::elementSize(const int &dataType)
{
    switch (dataType) {
    case 0:
    case 2:
    case 4: return 2;
    case 1:
    case 3:
    case 5:
    case 6: return 4;
    case 7:
    case 8:
    case 9: return 1;
    default: return 0;
    }
}

int MemoryBlockVariable::byteSize() const
{
    // Three elements of type 6 take 3 * 4 = 12 bytes.
    return d->length * elementSize(d->dataType);
}

QString MemoryBlockVariable::toString() const
{
    return d->values.join(QLatin1Char(','));
}

double MemoryBlockVariable::toDouble(bool *ok) const
{
    const QString text = toString();
    bool parsed = false;
    // The C locale keeps the decimal point a dot whatever the user's language settings are.
    const double value = QLocale::c().toDouble(text, &parsed);
    // A failed conversion is logged only for callers that pass ok; the others just get 0.
    if (ok) {
        *ok = parsed;
        if (!parsed) {
            printInfo();
            qWarning() << "MemoryBlockVariable::toDouble: failed to convert" << text;
        }
    }
    return parsed ? value : 0.0;
}

int MemoryBlockVariable::toInt(bool *ok) const
{
    const QString text = toString();
    bool parsed = false;
    // Accepts a whole decimal number within int's range. "3.5", or the values "1" and "2" joined
    // to "1,2", fail and give 0.
    const int value = text.toInt(&parsed, 10);
    if (ok) {
        *ok = parsed;
        if (!parsed) {
            printInfo();
            qWarning() << "MemoryBlockVariable::toInt: failed to convert" << text;
        }
    }
    return parsed ? value : 0;
}

bool MemoryBlockVariable::setValues(const QStringList &values)
{
    if (d->locked) {
        printInfo();
        qWarning().noquote() << "MemoryBlockVariable::setValues: The variable is locked, failed to set value"
                             << QStringLiteral("(%1)").arg(values.join(QStringLiteral(", ")));
        return false;
    }
    // Equal values count as success but stay silent, so a repeated write does not wake the
    // receivers.
    if (values == d->values)
        return true;
    d->values = values;
    emit valueChanged(values);
    // A single value is also sent as plain text, for receivers of the QString overload.
    if (values.size() == 1)
        emit valueChanged(values.first());
    return true;
}

bool MemoryBlockVariable::setValue(const QString &value)
{
    if (d->locked) {
        printInfo();
        qWarning() << "MemoryBlockVariable::setValue: The variable is locked, failed to set value" << value;
        return false;
    }
    // Compares the size too: a list of several values that begins with this one is still replaced.
    if (d->values.size() == 1 && d->values.first() == value)
        return true;
    d->values = QStringList{value};
    emit valueChanged(value);
    return true;
}

void MemoryBlockVariable::addValue(double delta)
{
    // Text that is no number counts as 0. Six significant digits hide binary rounding, so 0.1 plus
    // 0.2 is stored as "0.3". On a locked variable the sum is dropped by setValue().
    setValue(QString::number(toDouble() + delta, 'g', 6));
}

void MemoryBlockVariable::lockVar(int msec)
{
    // Created once and reused; as a child of the variable it is deleted with it.
    if (!d->unlockTimer) {
        d->unlockTimer = new QTimer(this);
        d->unlockTimer->setSingleShot(true);
        connect(d->unlockTimer, &QTimer::timeout, this, &MemoryBlockVariable::unLockVar);
    }
    if (d->locked) {
        printInfo();
        qWarning() << "MemoryBlockVariable::lockVar: The variable has been locked, this action will start a timer to unlock it";
    }
    d->locked = true;
    // Starting a running timer restarts it, so a second timed lock counts its full time from now.
    d->unlockTimer->start(msec);
}

void MemoryBlockVariable::lockVar()
{
    qDebug() << "MemoryBlockVariable::lockVar: ";
    printInfo();
    d->locked = true;
}

void MemoryBlockVariable::unLockVar()
{
    d->locked = false;
    // Otherwise a timeout left from this lock could release a later one: locked for 1000 ms,
    // unlocked at 200 and locked again at 300, the variable would open at 1000.
    if (d->unlockTimer)
        d->unlockTimer->stop();
    qDebug() << "MemoryBlockVariable::unLockVar: ";
    printInfo();
}

void MemoryBlockVariable::printInfo() const
{
    qDebug().noquote() << "VariableInfo: \r\n--name:" << d->name << "--ID:" << d->id << "--typeName:" << typeName();
}
