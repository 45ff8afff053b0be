/*
 * Maps objects to XML through Qt's meta-object system, so a class needs only declared properties
 * to be stored. Writing walks each object and its children recursively, picking attributes by the
 * filter mode; reading is driven by the templates in the header, which call applyAttributes for
 * each new object and the small helpers for errors. Nothing here throws: write and attribute
 * problems are logged, and read errors stay in the stream reader for fromXml to report.
 */
#include "apps/updater/xmltool.h"

#include "core/controlcharacters.h"
#include "core/propertymanager.h"

#include <QDebug>
#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QXmlStreamWriter>

namespace Updater {

namespace {

// The class name without its namespace: "Config", "VersionInfo".
QString elementName(const QObject *object)
{
    // "Updater::Config" has its last "::" at 7, so mid(9) gives "Config".
    QString name = QString::fromLatin1(object->metaObject()->className());
    const int colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

} // namespace

void XmlTool::toXml(const QString &fileName, const QList<QObject *> &objects, const QStringList &names,
                    int filterMode)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        qWarning().noquote() << "XmlTool::toXml: Falied open file" << fileName;
        return;
    }
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("root"));
    for (const QObject *object : objects)
        toXmlWrite(writer, object, names, filterMode);
    writer.writeEndElement();
    writer.writeEndDocument();
    file.close();
}

void XmlTool::toXmlWrite(QXmlStreamWriter &writer, const QObject *object, const QStringList &names,
                         int filterMode)
{
    if (!object)
        return;
    writer.writeStartElement(elementName(object));
    const QMetaObject *meta = object->metaObject();
    // Includes inherited properties, so objectName is written in mode 0 unless names lists it.
    // Dynamic properties are absent, so unknown attributes read from a file are not written back.
    QStringList all;
    for (int i = 0; i < meta->propertyCount(); ++i)
        all.append(QString::fromLatin1(meta->property(i).name()));
    QStringList chosen;
    if (filterMode == 0) {
        for (const QString &name : qAsConst(all)) {
            if (!names.contains(name))
                chosen.append(name);
        }
    } else if (filterMode == 1) {
        for (const QString &name : names) {
            if (all.contains(name))
                chosen.append(name);
        }
    } else {
        // chosen stays empty, so the element and its children are still written, without
        // attributes.
        qWarning() << "XmlTool::toXmlWrite: Unkown filter mode" << filterMode;
    }
    for (const QString &name : qAsConst(chosen)) {
        const QVariant value = PropertyManager::propertyValue(object, name, QMetaType::QString);
        if (value.isValid())
            writer.writeAttribute(name, value.toString());
        else
            qWarning().noquote() << "XmlTool::toXmlWrite: Failed to get property" << name;
    }
    for (const QObject *child : object->children())
        toXmlWrite(writer, child, names, filterMode);
    writer.writeEndElement();
}

void XmlTool::applyAttributes(QObject *object, const QXmlStreamAttributes &attributes)
{
    const QMetaObject *meta = object->metaObject();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QString name = attribute.name().toString();
        const QString text = attribute.value().toString();
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        // For an enum, a key such as "Repair" passes, and so does any integer, even one no key
        // has; other text is skipped so that the default survives. Undeclared names have index -1
        // and go straight to setProperty.
        if (index >= 0 && meta->property(index).isEnumType()) {
            const QMetaEnum enumerator = meta->property(index).enumerator();
            bool found = false;
            enumerator.keyToValue(text.toLatin1().constData(), &found);
            bool number = false;
            text.toInt(&number);
            if (!found && !number) {
                qWarning().noquote() << "XmlTool::applyAttributes: No key" << ControlCharacters::replaced(text) << "in" << enumerator.name()
                                     << "for" << name << "- the property keeps its value";
                continue;
            }
        }
        PropertyManager::setProperty(object, name, text, true);
    }
}

void XmlTool::warnOpenFailed(const QString &fileName)
{
    qWarning().noquote() << "XmlTool::fromXml: Falied open file" << fileName;
}

// raiseError puts the reader in its error state, which is how fromXml learns that the objects read
// so far are incomplete.
void XmlTool::raiseTooDeep(QXmlStreamReader &reader)
{
    reader.raiseError(QStringLiteral("XmlTool::readObjects: elements nested deeper than %1 levels").arg(kMaxDepth));
}

void XmlTool::warnReadError(const QXmlStreamReader &reader)
{
    qWarning().noquote() << reader.errorString() << reader.error();
}

} // namespace Updater
