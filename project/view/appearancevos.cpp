/*
 * Turns stored codes into Qt values and supplies the common members of the three appearance
 * classes. colorFromText() parses colour texts, and alignmentOf() maps a position code to
 * alignment flags for both setAlignment(int) methods. The macro writes out the constructors,
 * copying, create() and tableName() for ControlStyleVO, TextVO and PictureVO.
 */
#include "project/view/appearancevos.h"

#include "core/propertymanager.h"

#include <QStringList>

QColor colorFromText(const QString &text)
{
    // Empty parts are kept so that positions do not shift: "10++30" gives three parts, and the
    // middle one counts as 0.
    const QStringList parts = text.split(QLatin1Char('+'), Qt::KeepEmptyParts);
    // Also bounds the loop below to the four slots of values.
    if (parts.size() != 3 && parts.size() != 4)
        return QColor();
    // With three parts the loop does not reach the last slot, so 255 stays: "10+20+30" becomes
    // (10, 20, 30, 255).
    int values[4] = {0, 0, 0, 255};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 10);
        // A number too large for an int also fails toInt() and counts as 0, whereas 256 parses and
        // is turned down by the range check below.
        values[i] = ok ? value : 0;
    }
    for (int value : values) {
        if (value < 0 || value > 255)
            return QColor();
    }
    return QColor(values[0], values[1], values[2], values[3]);
}

namespace {

Qt::Alignment alignmentOf(int positionCode, Qt::Alignment current)
{
    // The bounds keep k in 0..8 and so both table indexes in 0..2.
    if (positionCode < 1 || positionCode > 9)
        return current;
    // Three codes make a row: code 6 gives k = 5, so 5 % 3 = 2 picks right and 5 / 3 = 1 picks the
    // vertical centre.
    const int k = positionCode - 1;
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    return horizontal[k % 3] | vertical[k / 3];
}

} // namespace

// Needs a class whose header declares these same members. The table argument must be a string
// literal, as QStringLiteral takes no variable. A copy starts without a parent, and assigning an
// object to itself does nothing.
#define OSTREL_APPEARANCE_BASICS(Class, table)                                                       \
    Class::Class(QObject *parent)                                                                    \
        : ViewObject(parent)                                                                         \
    {                                                                                                \
    }                                                                                                \
    Class::Class(const Class &other)                                                                 \
        : ViewObject(nullptr)                                                                        \
    {                                                                                                \
        PropertyManager::copyProperties(this, &other);                                               \
    }                                                                                                \
    Class &Class::operator=(const Class &other)                                                      \
    {                                                                                                \
        if (this != &other)                                                                          \
            PropertyManager::copyProperties(this, &other);                                           \
        return *this;                                                                                \
    }                                                                                                \
    Class::~Class() = default;                                                                       \
    ViewObject *Class::create()                                                                      \
    {                                                                                                \
        return new Class;                                                                            \
    }                                                                                                \
    QString Class::tableName() const                                                                 \
    {                                                                                                \
        return QStringLiteral(table);                                                                \
    }

// No semicolon follows, because the macro ends with a function body.
OSTREL_APPEARANCE_BASICS(ControlStyleVO, "ControlStyle")
OSTREL_APPEARANCE_BASICS(TextVO, "Text")
OSTREL_APPEARANCE_BASICS(PictureVO, "Picture")

void TextVO::setAlignment(int positionCode)
{
    m_alignment = alignmentOf(positionCode, m_alignment);
}

// Shares alignmentOf() with TextVO, so a change to the code table affects texts and pictures
// alike.
void PictureVO::setAlignment(int positionCode)
{
    m_alignment = alignmentOf(positionCode, m_alignment);
}
