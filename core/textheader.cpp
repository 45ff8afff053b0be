#include "core/textheader.h"

#include <QDebug>
#include <QHash>

#include <algorithm>

namespace {

// A registry key: the first length characters of source. The ancestors made
// for one path share its text, so a deep path costs its own length once.
struct PathKey
{
    QString source;
    int length = 0;
    uint hash = 0;

    QStringView view() const { return QStringView(source.constData(), length); }
};

bool operator==(const PathKey &a, const PathKey &b)
{
    return a.hash == b.hash && a.length == b.length && a.view() == b.view();
}

uint qHash(const PathKey &key, uint)
{
    return key.hash;
}

// FNV-1a over the characters, started from the process's hash seed; the
// hash of every prefix falls out of one pass.
uint hashStart()
{
    return 2166136261u ^ uint(qGlobalQHashSeed());
}

uint hashStep(uint hash, QChar c)
{
    return (hash ^ c.unicode()) * 16777619u;
}

PathKey keyOf(const QString &path)
{
    uint hash = hashStart();
    for (const QChar c : path)
        hash = hashStep(hash, c);
    return PathKey{path, int(path.size()), hash};
}

using Registry = QHash<PathKey, TextHeader *>;
// Destroyed at exit without deleting the headers; a header destroyed later
// checks isDestroyed() first.
Q_GLOBAL_STATIC(Registry, registry)

const QString kSeparator = QStringLiteral("::");
constexpr int kMaxSections = 1000;

} // namespace

TextHeader::TextHeader(const QString &path)
    : QObject(nullptr)
    , m_source(path)
    , m_length(path.size())
    , m_hash(keyOf(path).hash)
    , m_separator(kSeparator)
{
}

TextHeader::TextHeader(const QString &source, int length, uint hash)
    : QObject(nullptr)
    , m_source(source)
    , m_length(length)
    , m_hash(hash)
    , m_separator(kSeparator)
{
}

TextHeader::~TextHeader()
{
    if (registry.isDestroyed())
        return;
    auto it = registry->find(PathKey{m_source, m_length, m_hash});
    if (it != registry->end() && it.value() == this)
        registry->erase(it);
}

QString TextHeader::path() const
{
    return m_length == m_source.size() ? m_source : m_source.left(m_length);
}

TextHeader *TextHeader::getHeader(const QString &path, bool onlyNew)
{
    // The ancestors' paths end before the last "::" of the path, then before
    // the last "::" of that, and so on: found from the end in one pass.
    QVector<int> cuts;
    const QChar *d = path.constData();
    for (int end = path.size(), i = end - 2; i >= 0; --i) {
        if (d[i] == QLatin1Char(':') && d[i + 1] == QLatin1Char(':') && i + 2 <= end) {
            cuts.append(i);
            end = i;
            i = end - 1; // the loop's --i continues at end - 2
        }
    }
    std::reverse(cuts.begin(), cuts.end());
    if (cuts.size() >= kMaxSections) {
        qWarning().noquote() << QStringLiteral("TextHeader::getHeader: more than %1 sections in a path of %2 "
                                               "characters; the sections after the %1th stay in the last header")
                                    .arg(kMaxSections)
                                    .arg(path.size());
        cuts.resize(kMaxSections - 1);
    }

    // The hash of each ancestor's path and of the whole path.
    QVector<uint> hashes;
    hashes.reserve(cuts.size());
    uint hash = hashStart();
    int next = 0;
    for (int i = 0; i < path.size(); ++i) {
        if (next < cuts.size() && cuts.at(next) == i) {
            hashes.append(hash);
            ++next;
        }
        hash = hashStep(hash, d[i]);
    }

    const PathKey whole{path, int(path.size()), hash};
    auto found = registry->constFind(whole);
    if (found != registry->constEnd())
        return onlyNew ? nullptr : found.value();

    // Make the header and its missing ancestors, from the path upwards,
    // until a registered ancestor is met.
    auto *header = new TextHeader(path, whole.length, whole.hash);
    registry->insert(whole, header);
    TextHeader *child = header;
    for (int i = cuts.size() - 1; i >= 0; --i) {
        const PathKey key{path, cuts.at(i), hashes.at(i)};
        auto it = registry->constFind(key);
        if (it != registry->constEnd()) {
            child->setParent(it.value());
            break;
        }
        auto *ancestor = new TextHeader(path, key.length, key.hash);
        registry->insert(key, ancestor);
        child->setParent(ancestor);
        child = ancestor;
    }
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
    return registry->value(keyOf(path), nullptr);
}

void TextHeader::clearHeaders()
{
    // Delete a top header (one whose parent is not a registered header) and
    // start again: its descendants go with it and unregister themselves.
    while (!registry->isEmpty()) {
        TextHeader *top = nullptr;
        for (TextHeader *header : qAsConst(*registry)) {
            TextHeader *parent = header->parentHeader();
            if (!parent || registry->value(PathKey{parent->m_source, parent->m_length, parent->m_hash}) != parent) {
                top = header;
                break;
            }
        }
        if (!top)
            top = registry->begin().value();
        registry->remove(PathKey{top->m_source, top->m_length, top->m_hash});
        delete top;
    }
}

QString TextHeader::name() const
{
    const QStringView path(m_source.constData(), m_length);
    const int cut = int(path.lastIndexOf(m_separator));
    return (cut < 0 ? path : path.mid(cut + m_separator.size())).toString();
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
