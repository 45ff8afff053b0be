/*
 * Passes items through two codecs on their way to and from a text file: writing runs the item
 * codec, then the file codec, and reading undoes them in the opposite order. Both directions use
 * one buffer, which a successful save empties and a read leaves filled with the raw file text.
 */
#include "core/textfilestream.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

TextFileStream::TextFileStream(const QString &fileName,
                               const QSharedPointer<InterfaceTextItemCodec> &itemCodec,
                               const QSharedPointer<InterfaceTextFileCodec> &fileCodec)
    : m_fileName(fileName)
    , m_itemCodec(itemCodec)
    , m_fileCodec(fileCodec)
{
}

TextFileStream::~TextFileStream() = default;

bool TextFileStream::write(const QList<CSVTextItemPtr> &items)
{
    m_buffer.clear();
    // Checked before the file is opened, so without codecs its content stays as it was.
    if (!m_itemCodec || !m_fileCodec) {
        qWarning() << "TextFileStream::write: no codec";
        return false;
    }
    m_buffer += m_fileCodec->coding(m_itemCodec->coding(items));
    return save();
}

bool TextFileStream::save()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "Fail to open the file:" << m_fileName;
        return false;
    }
    QTextStream stream(&file);
    stream << m_buffer;
    stream.flush();
    // Taken after the flush, which pushes the stream's text to the file, and before close(), which
    // can reset the file's error.
    const bool written = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qWarning() << "TextFileStream::save: cannot write" << m_fileName << file.errorString();
        return false;
    }
    m_buffer.clear();
    return true;
}

QList<CSVTextItemPtr> TextFileStream::read()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Fail to open the file:" << m_fileName;
        return {};
    }
    QTextStream stream(&file);
    m_buffer = stream.readAll();
    file.close();
    if (!m_itemCodec || !m_fileCodec) {
        qWarning() << "TextFileStream::read: no codec";
        return {};
    }
    return m_itemCodec->decoding(m_fileCodec->decoding(m_buffer));
}

void TextFileStream::clear()
{
    m_buffer.clear();
}
