#include "core/textheader.h"

#include <QMap>

namespace {

using Registry = QMap<QString, TextHeader *>;
// Destroyed at exit without deleting the headers; a header destroyed later
// checks isDestroyed() first.
Q_GLOBAL_STATIC(Registry, registry)

const QString kSeparator = QStringLiteral("::");

} // namespace

TextHeader::TextHeader(const QString &path)
    : QObject(nullptr)
    , m_path(path)
    , m_separator(kSeparator)
{
}

TextHeader::~TextHeader()
{
    if (registry.isDestroyed())
        return;
    auto it = registry->find(m_path);
    if (it != registry->end() && it.value() == this)
        registry->erase(it);
}

TextHeader *TextHeader::getHeader(const QString &path, bool onlyNew)
{
    auto it = registry->constFind(path);
    if (it != registry->constEnd())
        return onlyNew ? nullptr : it.value();

    auto *header = new TextHeader(path);
    registry->insert(path, header);
    const int cut = path.lastIndexOf(kSeparator);
    if (cut >= 0)
        header->setParent(getHeader(path.left(cut)));
    return header;
}

TextHeader *TextHeader::createHeader(const QString &name, TextHeader *parent)
{
    if (!parent)
        return getHeader(name);
    return getHeader(parent->path() + parent->separator() + name);
}

TextHeader *TextHeader::findHeader(const QString &path)
{
    return registry->value(path, nullptr);
}

void TextHeader::clearHeaders()
{
    // Delete a top header (one whose parent is not a registered header) and
    // start again: its descendants go with it and unregister themselves.
    while (!registry->isEmpty()) {
        TextHeader *top = nullptr;
        for (TextHeader *header : qAsConst(*registry)) {
            TextHeader *parent = header->parentHeader();
            if (!parent || registry->value(parent->path()) != parent) {
                top = header;
                break;
            }
        }
        if (!top)
            top = registry->first();
        registry->remove(top->path());
        delete top;
    }
}

QString TextHeader::name() const
{
    const int cut = m_path.lastIndexOf(m_separator);
    return cut < 0 ? m_path : m_path.mid(cut + m_separator.size());
}

TextHeader *TextHeader::parentHeader() const
{
    return qobject_cast<TextHeader *>(parent());
}

TextHeader *TextHeader::rootHeader() const
{
    const TextHeader *header = this;
    while (TextHeader *up = header->parentHeader())
        header = up;
    return const_cast<TextHeader *>(header);
}

QList<TextHeader *> TextHeader::childHeaders() const
{
    QList<TextHeader *> headers;
    for (QObject *child : children()) {
        if (auto *header = qobject_cast<TextHeader *>(child))
            headers.append(header);
    }
    return headers;
}
