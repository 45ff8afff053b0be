/*
 * Picks one of four icons from a strength value and caps the tooltip at 100, while the stored
 * strength stays as given.
 */
#include "widgets/kit/signalbutton.h"

#include "widgets/kit/iconcache.h"

#include <QIcon>

SignalButton::SignalButton(QWidget *parent)
    : QToolButton(parent)
{
}

void SignalButton::setSignalStrength(int strength)
{
    m_strength = strength;
    const char *icon;
    // The bounds are exclusive: 34 takes the second icon, 35 the third and 54 the fourth.
    if (strength < 1)
        icon = ":/image/1-1-bt-Tie-up_2X.png";
    else if (strength < 35)
        icon = ":/image/1-1-bt-zhuzi_2X.png";
    else if (strength < 54)
        icon = ":/image/1-1-bt-zhuzi3_2X.png";
    else
        icon = ":/image/1-1-bt-zhuzi2_2X.png";
    setIcon(IconCache::icon(QString::fromLatin1(icon)));
    setToolTip(tr("信号强度：") + QString::number(qMin(strength, 100)));
}
