#pragma once

#include "ostrel_core_export.h"

#include <QMetaType>
#include <QString>

// Value type of the colour properties of project objects and screen items:
// a colour kept as its text. Registered with the meta-type system as "Color",
// with conversions to and from QString.
class OSTREL_CORE_EXPORT Color
{
public:
    Color() = default;
    Color(const QString &text) : m_text(text) {}

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    QString toString() const { return m_text; }

    bool operator==(const Color &other) const { return m_text == other.m_text; }
    bool operator!=(const Color &other) const { return m_text != other.m_text; }
    bool operator<(const Color &other) const { return m_text < other.m_text; }

    // Registers the type, its converters and comparators once; returns the type id.
    static int registerMetaType();

private:
    QString m_text;
};

Q_DECLARE_METATYPE(Color)
