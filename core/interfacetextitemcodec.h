#pragma once

#include "ostrel_core_export.h"

#include "core/csvtextitem.h"

#include <QList>
#include <QStringList>

// Flattens text items into rows of texts and reads them back.
class OSTREL_CORE_EXPORT InterfaceTextItemCodec
{
public:
    virtual QList<QStringList> coding(const CSVTextItemPtr &item) = 0;
    virtual QList<QStringList> coding(const QList<CSVTextItemPtr> &items) = 0;
    virtual QList<CSVTextItemPtr> decoding(const QList<QStringList> &rows) = 0;
    // which: 0 column titles, 1 row titles.
    virtual void setTitles(const QStringList &titles, int which) = 0;
    virtual ~InterfaceTextItemCodec() = default;
};
