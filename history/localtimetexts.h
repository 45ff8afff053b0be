#pragma once

#include "ostrel_history_export.h"

#include <QHash>
#include <QString>

#include <limits>

// The local date ("yyyy-MM-dd") and time ("HH:mm:ss") texts of sample times
// in seconds since 1970, exactly as QDateTime::fromSecsSinceEpoch() and
// toString() give them, but with the time zone asked once per hour of
// samples rather than once per value. Meant for one batch of samples: the
// offsets it learns are kept for its lifetime.
class OSTREL_HISTORY_EXPORT LocalTimeTexts
{
public:
    void texts(qint64 seconds, QString *date, QString *time);

private:
    // The local clock's distance from UTC at that instant, in seconds.
    int offsetAt(qint64 seconds);

    QHash<qint64, int> m_offsets;
    qint64 m_hour = std::numeric_limits<qint64>::min();
    bool m_steady = false;
    int m_offset = 0;
    qint64 m_day = std::numeric_limits<qint64>::min();
    QString m_dayText;
    // Whether the locale's time digits are ASCII; -1 until asked.
    int m_plainDigits = -1;
};
