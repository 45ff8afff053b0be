#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Lists of serial numbers and ids travel to the cloud as one text:
// the items in list order, separated by ",", no trailing separator.
namespace EndpointList {

inline QString join(const QStringList &items)
{
    QString text;
    for (const QString &item : items)
        text += item + QLatin1Char(',');
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

inline QString join(const QList<int> &items)
{
    QString text;
    for (int item : items)
        text += QString::number(item) + QLatin1Char(',');
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

} // namespace EndpointList
