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

    template <class T>
    static QList<QObject *> readObjects(QXmlStreamReader &reader, QObject *parent)
    {
        QList<QObject *> objects;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isEndElement() && parent)
                break;
            if (reader.isStartElement()) {
                auto *object = new T(parent);
                applyAttributes(object, reader.attributes());
                objects.append(object);
                readObjects<T>(reader, object);
            }
        }
        return objects;
    }

    // Sets each attribute as the property of its name (an undeclared name
    // becomes a dynamic property). An enum property takes a key name or a
    // number; any other text sets it to -1, a value no key has.
    static void applyAttributes(QObject *object, const QXmlStreamAttributes &attributes);

private:
    static void warnOpenFailed(const QString &fileName);
    static void warnReadError(const QXmlStreamReader &reader);
    XmlTool() = delete;
};

} // namespace Updater
