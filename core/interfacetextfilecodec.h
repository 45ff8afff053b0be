#pragma once

#include "ostrel_core_export.h"

#include <QList>
#include <QString>
#include <QStringList>

// Turns a table of texts into file text and back.
class OSTREL_CORE_EXPORT InterfaceTextFileCodec
{
public:
    virtual QString coding(const QList<QStringList> &rows) = 0;
    virtual QList<QStringList> decoding(const QString &text) = 0;
    virtual ~InterfaceTextFileCodec() = default;
};
