/*
 * Turns text items into rows of fields and back. Coding a list puts the comments first, then each
 * item's rows and a separator; decoding drops comment rows and leading blank rows and reads the
 * rest as a single item. The two write switches decide what the title line holds, in both
 * directions.
 */
#include "core/textitemcodec.h"

#include "core/textheader.h"

#include <QDebug>

TextItemCodec::TextItemCodec()
    : m_itemSeparator({QStringList{QString()}})
    , m_commentMarker(QStringLiteral("//"))
    , m_writePath(true)
    , m_writeCount(true)
{
}

TextItemCodec::~TextItemCodec() = default;

QList<QStringList> TextItemCodec::coding(const CSVTextItemPtr &item)
{
    QList<QStringList> out;
    if (!item) {
        qWarning() << "TextItemCodec::coding: The textItem is empty";
        return out;
    }
    const QList<QStringList> rows = item->rows();
    const int count = rows.size();
    // An item without rows gives no lines, not even a title; the list overload still adds its
    // separator.
    if (count == 0)
        return out;

    QStringList titleLine;
    if (m_writePath)
        titleLine << (item->header() ? item->header()->path() : QString());
    if (m_writeCount)
        titleLine << QString::number(count);
    if (!titleLine.isEmpty())
        out << titleLine;

    // The title lists are fitted per item on copies, so coding one item
    // never changes what the next one gets.
    QStringList rowTitles = m_rowTitles;
    QStringList columnLine;
    if (!m_columnTitles.isEmpty()) {
        while (rowTitles.size() < count)
            rowTitles << QString::number(rowTitles.size());
        rowTitles = rowTitles.mid(0, count);

        const int columns = rows.first().size();
        QStringList columnTitles = m_columnTitles;
        // Missing titles are filled with their index: A and B over four columns become A, B, 2, 3.
        while (columnTitles.size() < columns)
            columnTitles << QString::number(columnTitles.size());
        columnTitles = columnTitles.mid(0, columns);
        // The empty first field stands above the row titles, so the columns line up.
        columnLine << QString() << columnTitles;
    }
    // Added even when it has no fields, because decoding skips one line after the title.
    out << columnLine;

    // Without column titles the row titles are not padded above, so the index fills in here.
    for (int i = 0; i < count; ++i)
        out << (QStringList() << rowTitles.value(i, QString::number(i)) << rows.at(i));
    return out;
}

QList<QStringList> TextItemCodec::coding(const QList<CSVTextItemPtr> &items)
{
    QList<QStringList> out;
    for (const QStringList &comment : qAsConst(m_comments))
        out << (QStringList() << m_commentMarker << comment);
    for (const CSVTextItemPtr &item : items) {
        out << coding(item);
        out << m_itemSeparator;
    }
    return out;
}

QList<CSVTextItemPtr> TextItemCodec::decoding(const QList<QStringList> &rows)
{
    QList<QStringList> content;
    for (const QStringList &row : rows) {
        if (!row.isEmpty() && row.first().startsWith(m_commentMarker))
            continue;
        content << row;
    }

    auto isBlank = [](const QStringList &row) {
        for (const QString &field : row) {
            if (!field.isEmpty())
                return false;
        }
        return true;
    };

    int title = 0;
    while (title < content.size() && isBlank(content.at(title)))
        ++title;
    if (title >= content.size())
        return {};

    const QStringList &titleLine = content.at(title);
    const int needed = (m_writePath ? 1 : 0) + (m_writeCount ? 1 : 0);
    if (titleLine.size() < needed)
        return {};
    const QString path = m_writePath ? titleLine.first() : QString();

    QList<QStringList> itemRows;
    const int firstRow = title + 2; // the column-title line is skipped
    // A title with nothing after it gives an item without rows; a title followed by one line gives
    // no item.
    if (title + 1 < content.size()) {
        if (firstRow >= content.size())
            return {};
        for (int i = firstRow; i < content.size(); ++i) {
            QStringList row = content.at(i);
            if (row.isEmpty())
                return {};
            row.removeFirst();
            itemRows << row;
        }
    }

    // A path not yet registered gets a new header, so decoding can add to the process-wide tree.
    TextHeader *header = m_writePath ? TextHeader::getHeader(path) : nullptr;
    return {CSVTextItemPtr::create(itemRows, header)};
}

void TextItemCodec::setTitles(const QStringList &titles, int which)
{
    if (which == 0)
        m_columnTitles = titles;
    else if (which == 1)
        m_rowTitles = titles;
}
