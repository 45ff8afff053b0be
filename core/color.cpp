/*
 * Registers Color with Qt's meta-type system, so that a QVariant can convert, compare and print
 * it.
 */
#include "core/color.h"

#include <QDebug>

int Color::registerMetaType()
{
    // The static initializer runs the registrations once, even with several threads calling; later
    // calls only return the id.
    static const int id = [] {
        const int typeId = qRegisterMetaType<Color>("Color");
        QMetaType::registerConverter<Color, QString>(&Color::text);
        QMetaType::registerConverter<QString, Color>([](const QString &text) { return Color(text); });
        QMetaType::registerComparators<Color>();
        QMetaType::registerDebugStreamOperator<Color>();
        return typeId;
    }();
    return id;
}

QDebug operator<<(QDebug debug, const Color &color);
QDebug operator<<(QDebug debug, const Color &color)
{
    // Restores the caller's spacing after nospace().
    QDebugStateSaver saver(debug);
    debug.nospace() << "Color(" << color.text() << ')';
    return debug;
}

namespace {
// Makes the type known as soon as the library is loaded.
const int colorTypeId = Color::registerMetaType();
}
