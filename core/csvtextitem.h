#pragma once

#include "ostrel_core_export.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "core/textheader.h"

// A table of texts with a place in the header tree. The header is not
// owned; it reads as null once it has been destroyed.
class OSTREL_CORE_EXPORT CSVTextItem
{
public:
    CSVTextItem(const QList<QStringList> &rows, const QString &headerPath);
    CSVTextItem(const QList<QStringList> &rows, TextHeader *header);
    CSVTextItem(const QList<QStringList> &rows, const QString &name, TextHeader *parent);

    virtual void setHeader(const QString &headerPath);
    virtual ~CSVTextItem();

    QList<QStringList> rows() const { return m_rows; }
    void setRows(const QList<QStringList> &rows) { m_rows = rows; }
    TextHeader *header() const { return m_header.data(); }

private:
    QList<QStringList> m_rows;
    QPointer<TextHeader> m_header;
};

using CSVTextItemPtr = QSharedPointer<CSVTextItem>;
