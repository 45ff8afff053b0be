#include "history/localtimetexts.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

const QString &dateFormat()
{
    static const QString format = QStringLiteral("yyyy-MM-dd");
    return format;
}

const QString &timeFormat()
{
    static const QString format = QStringLiteral("HH:mm:ss");
    return format;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// 1970-01-01 as a Julian day.
const qint64 kEpochDay = 2440588;

} // namespace

int LocalTimeTexts::offsetAt(qint64 seconds)
{
    auto it = m_offsets.constFind(seconds);
    if (it != m_offsets.constEnd())
        return it.value();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    const int offset = int(QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch() - seconds);
    m_offsets.insert(seconds, offset);
    return offset;
}

void LocalTimeTexts::texts(qint64 seconds, QString *date, QString *time)
{
    const qint64 hour = floorDiv(seconds, 3600);
    if (hour != m_hour) {
        // Zones change their offset at most once in an hour: equal offsets
        // at both ends of the hour hold for all of it. An hour with a change
        // is converted value by value.
        m_hour = hour;
        m_offset = offsetAt(hour * 3600);
        m_steady = m_offset == offsetAt((hour + 1) * 3600);
    }
    if (!m_steady) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
        *date = local.toString(dateFormat());
        *time = local.toString(timeFormat());
        return;
    }
    const qint64 clock = seconds + m_offset;
    const qint64 day = floorDiv(clock, 86400);
    if (day != m_day) {
        m_day = day;
        m_dayText = QDate::fromJulianDay(kEpochDay + day).toString(dateFormat());
    }
    *date = m_dayText;
    const int second = int(clock - day * 86400);
    if (m_plainDigits < 0) {
        // The system locale writes these digits as ASCII (true of nearly all).
        m_plainDigits = QTime(12, 34, 56).toString(timeFormat()) == QLatin1String("12:34:56")
            && QTime(7, 8, 9).toString(timeFormat()) == QLatin1String("07:08:09");
    }
    if (!m_plainDigits) {
        *time = QTime::fromMSecsSinceStartOfDay(second * 1000).toString(timeFormat());
        return;
    }
    const int parts[] = {second / 3600, second / 60 % 60, second % 60};
    QChar text[8];
    for (int i = 0; i < 3; ++i) {
        text[i * 3] = QLatin1Char(char('0' + parts[i] / 10));
        text[i * 3 + 1] = QLatin1Char(char('0' + parts[i] % 10));
        if (i < 2)
            text[i * 3 + 2] = QLatin1Char(':');
    }
    *time = QString(text, 8);
}
