#pragma once

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

class QXmlStreamWriter;

namespace Updater {

// Lists of QObjects to and from XML: one element per object, named after its
// class, one attribute per property, children as nested elements, all inside
// one root element.
class XmlTool
{
public:
    // filterMode 0: every property not in names; 1: the names, in their order.
    static void toXml(const QString &fileName, const QList<QObject *> &objects, const QStringList &names,
                      int filterMode);
    static void toXmlWrite(QXmlStreamWriter &writer, const QObject *object, const QStringList &names,
                           int filterMode);

    // New objects of class T, one per element inside the root (any names).
    // The caller owns them; top-level ones get parent. error, when given,
    // receives why the file is unusable (cannot be opened, malformed XML),
    // and stays empty otherwise.
    template <class T>
    static QList<QObject *> fromXml(const QString &fileName, QObject *parent, QString *error = nullptr)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            warnOpenFailed(fileName);
            if (error)
                *error = QStringLiteral("cannot open ") + fileName;
            return {};
        }
        QXmlStreamReader reader(&file);
        while (!reader.atEnd() && !reader.isStartElement())
            reader.readNext();
        QList<QObject *> objects = readObjects<T>(reader, parent);
        if (reader.hasError())
            warnReadError(reader);
        if (error)
            *error = reader.hasError() ? reader.errorString() : QString();
        return objects;
    }

    // Objects nested deeper than this (a top-level object is at depth 1)
    // make the file malformed: reading stops with a reader error.
    static constexpr int kMaxDepth = 256;

    // The objects of this level, each with its nested elements as child
    // objects. Reads without recursion.
    template <class T>
    static QList<QObject *> readObjects(QXmlStreamReader &reader, QObject *parent)
    {
        QList<QObject *> objects;
        QList<QObject *> open; // the objects whose elements are not yet closed
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isEndElement()) {
                if (!open.isEmpty())
                    open.removeLast();
                else if (parent)
                    break; // the enclosing element is complete
            } else if (reader.isStartElement()) {
                if (open.size() >= kMaxDepth) {
                    raiseTooDeep(reader);
                    break;
                }
                auto *object = new T(open.isEmpty() ? parent : open.last());
                applyAttributes(object, reader.attributes());
                if (open.isEmpty())
                    objects.append(object);
                open.append(object);
            }
        }
        return objects;
    }

    // Sets each attribute as the property of its name (an undeclared name
    // becomes a dynamic property). An enum property takes a key name or a
    // number; any other text is logged and the property keeps its value.
    static void applyAttributes(QObject *object, const QXmlStreamAttributes &attributes);

private:
    static void warnOpenFailed(const QString &fileName);
    static void warnReadError(const QXmlStreamReader &reader);
    static void raiseTooDeep(QXmlStreamReader &reader);
    XmlTool() = delete;
};

} // namespace Updater
