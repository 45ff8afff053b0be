#pragma once

// How readable a rendering is: relative luminance and contrast ratios as the
// web's accessibility guidelines define them (1 = the same, 21 = black on
// white; 4.5 is enough for text), and what a plain X server shows of a widget.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPair>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace TestSupport {

inline double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Between the lightest and the darkest pixel of an area: a text or glyph that
// cannot be told from its ground gives about 1.
inline double contrast(const QImage &image, const QRect &area)
{
    double lightest = 0;
    double darkest = 1;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double l = luminance(QColor(image.pixel(x, y)));
            lightest = std::max(lightest, l);
            darkest = std::min(darkest, l);
        }
    }
    return (lightest + 0.05) / (darkest + 0.05);
}

// The ground of a rendered text (its commonest colour) and its ink (the
// colour farthest from that ground).
inline QPair<QColor, QColor> backgroundAndInk(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QColor ink(background);
    double farthest = 1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        const double c = contrast(QColor(it.key()), QColor(background));
        if (c > farthest) {
            farthest = c;
            ink = QColor(it.key());
        }
    }
    return {QColor(background), ink};
}

// What a plain X server shows of a widget: its rendering over black.
inline QImage onPlainScreen(QWidget *widget)
{
    QImage shown(widget->size(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    QPainter painter(&shown);
    painter.drawPixmap(0, 0, widget->grab());
    return shown;
}

} // namespace TestSupport
