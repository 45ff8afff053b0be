/*
 * Builds a table item from its rows and a header that is looked up by path, passed in, or created
 * under a parent.
 */
#include "core/csvtextitem.h"

#include "core/textheader.h"

CSVTextItem::CSVTextItem(const QList<QStringList> &rows, const QString &headerPath)
    : m_rows(rows)
    , m_header(TextHeader::getHeader(headerPath))
{
}

CSVTextItem::CSVTextItem(const QList<QStringList> &rows, TextHeader *header)
    : m_rows(rows)
    , m_header(header)
{
}

CSVTextItem::CSVTextItem(const QList<QStringList> &rows, const QString &name, TextHeader *parent)
    : m_rows(rows)
    , m_header(TextHeader::createHeader(name, parent))
{
}

CSVTextItem::~CSVTextItem() = default;

void CSVTextItem::setHeader(const QString &headerPath)
{
    // Only the link changes; the former header is not deleted here.
    m_header = TextHeader::getHeader(headerPath);
}
