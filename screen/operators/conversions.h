#pragma once

// Column conversions of the control operators; .cpp files only.

#include "project/view/appearancevos.h"

#include <QColor>
#include <QString>

#include <cmath>
#include <limits>

namespace Conversions {

// The colour text with that alpha: "R+G+B", followed by "+A" unless A is
// 255; an invalid colour gives "0+0+0".
inline QString withAlpha(const QString &colorText, int alpha)
{
    const QColor color = colorFromText(colorText);
    const int r = color.isValid() ? color.red() : 0;
    const int g = color.isValid() ? color.green() : 0;
    const int b = color.isValid() ? color.blue() : 0;
    int a = color.isValid() ? color.alpha() : 255;
    if (alpha >= 0 && alpha <= 255)
        a = alpha;
    QString text = QStringLiteral("%1+%2+%3").arg(r).arg(g).arg(b);
    if (a != 255)
        text += QStringLiteral("+%1").arg(a);
    return text;
}

// Qt's named-colour form ("#RRGGBB", an SVG name); invalid otherwise.
inline QColor named(const QString &text)
{
    QColor color;
    if (QColor::isValidColor(text))
        color.setNamedColor(text);
    return color;
}

// A number text; 0 for one that is not a number.
inline double number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Toward zero, 0 for a value no int holds.
inline int truncated(double value)
{
    if (!std::isfinite(value) || value >= double(std::numeric_limits<int>::max())
        || value <= double(std::numeric_limits<int>::min()))
        return 0;
    return int(value);
}

// Rounded down, 0 for a value no int holds.
inline int roundedDown(double value)
{
    return truncated(std::floor(value));
}

} // namespace Conversions
