#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Turns a table of texts into file text and back.
class InterfaceTextFileCodec
{
public:
    virtual QString coding(const QList<QStringList> &rows) = 0;
    virtual QList<QStringList> decoding(const QString &text) = 0;
    virtual ~InterfaceTextFileCodec() = default;
};
