/*
 * Keeps a count and paints it as a badge over the finished button; a changed count schedules the
 * repaint that shows it.
 */
#include "widgets/kit/warningmessagebutton.h"

#include <QFontMetrics>
#include <QPainter>

WarningMessageButton::WarningMessageButton(QWidget *parent)
    : QToolButton(parent)
{
}

void WarningMessageButton::setWarningNumber(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    setToolTip(tr("报警数目：%1条").arg(count));
    update();
}

void WarningMessageButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (m_count == 0)
        return;

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setBrush(QColor(247, 76, 46));
    painter.setPen(QColor(253, 215, 209));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);

    const QString text = m_count < 100 ? QString::number(m_count) : QStringLiteral("99+");
    const QRect bounds = QFontMetrics(font).boundingRect(text);
    const int w = bounds.width();
    const int h = bounds.height();
    const auto odd = [](int v) { return ((v % 2) + 2) % 2; };
    // The badge is 2 pixels larger than the text's longer side, at least 16. A side gains a pixel
    // where its parity differs from the text's, so the halved margins come out whole: w = 13 and d
    // = 16 give badgeW = 17 and margins of 2.
    const int d = qMax(qMax(w, h) + 2, 16);
    int badgeW = d + odd(d - w);
    int badgeH = d + odd(d - h);
    // The height is held to 17, or 16 for text of even height, and the width grows instead.
    if (badgeH > 17) {
        badgeW += 2;
        badgeH = 17 - odd(17 - h);
    }
    const QRect badge(width() - badgeW, 0, badgeW, badgeH);
    painter.drawEllipse(badge);
    const QRect textRect(badge.x() + (badgeW - w) / 2, badge.y() + (badgeH - h) / 2, w, h);
    painter.drawText(textRect, Qt::AlignCenter, text);
}
