#pragma once

#include "ostrel_core_export.h"

#include "core/interfacetextitemcodec.h"

// Writes each item as a title line (header path and row count), a line of
// column titles and its rows, each led by its row title; items are followed
// by one row holding one empty field. Rows whose first field starts with
// "//" are comments.
class OSTREL_CORE_EXPORT TextItemCodec : public InterfaceTextItemCodec
{
public:
    TextItemCodec();
    ~TextItemCodec() override;

    QList<QStringList> coding(const CSVTextItemPtr &item) override;
    QList<QStringList> coding(const QList<CSVTextItemPtr> &items) override;
    QList<CSVTextItemPtr> decoding(const QList<QStringList> &rows) override;
    void setTitles(const QStringList &titles, int which) override;

private:
    QList<QStringList> m_itemSeparator;
    QString m_commentMarker;
    QStringList m_columnTitles;
    QStringList m_rowTitles;
    QList<QStringList> m_comments;
    bool m_writePath;
    bool m_writeCount;
};
