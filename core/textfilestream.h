#pragma once

#include "ostrel_core_export.h"

#include "core/interfacetextfilecodec.h"
#include "core/interfacetextitemcodec.h"

#include <QSharedPointer>
#include <QString>

// Stores text items in one text file through an item codec and a file
// codec, which the stream shares with its other owners.
class OSTREL_CORE_EXPORT TextFileStream
{
public:
    TextFileStream(const QString &fileName,
                   const QSharedPointer<InterfaceTextItemCodec> &itemCodec,
                   const QSharedPointer<InterfaceTextFileCodec> &fileCodec);
    virtual ~TextFileStream();

    // Replaces the file's content with the coded items.
    virtual bool write(const QList<CSVTextItemPtr> &items);
    // Writes the buffer to the file, replacing its content; the buffer is
    // kept when that fails.
    virtual bool save();
    // The items of the file; none when it cannot be read.
    virtual QList<CSVTextItemPtr> read();
    virtual void clear();

private:
    QString m_fileName;
    QString m_buffer;
    QSharedPointer<InterfaceTextItemCodec> m_itemCodec;
    QSharedPointer<InterfaceTextFileCodec> m_fileCodec;
};
