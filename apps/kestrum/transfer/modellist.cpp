/*
 * Reads the model list into records of text fields and finds a model's screen size among them.
 * screenSize works on the records that readRecords delivers and touches no file.
 */
#include "modellist.h"

#include <QFile>
#include <QTextCodec>

namespace ModelList {

bool readRecords(const QString &path, QList<QStringList> *records)
{
    records->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    bool begun = false;
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        // The line feed goes first, then the carriage return before it, because "begin" and "end"
        // must match the whole line.
        if (raw.endsWith('\n'))
            raw.chop(1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = gbk ? gbk->toUnicode(raw) : QString::fromLocal8Bit(raw);
        // Lines ahead of "begin" are dropped, even those holding ";".
        if (!begun) {
            begun = line == QLatin1String("begin");
            continue;
        }
        if (line == QLatin1String("end"))
            break;
        if (line.contains(QLatin1Char(';')))
            records->append(line.split(QLatin1Char(';')));
    }
    return true;
}

bool screenSize(const QList<QStringList> &records, const QString &model, int *width, int *height)
{
    for (const QStringList &fields : records) {
        if (fields.value(0) != model)
            continue;
        for (const QString &field : fields) {
            if (!field.contains(QLatin1Char('*')))
                continue;
            QList<int> numbers;
            for (const QString &part : field.split(QLatin1Char('*'), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int n = part.toInt(&ok, 10);
                if (ok)
                    numbers.append(n);
            }
            // "800*480" gives 800 and 480. "800*" leaves one number and fails without trying later
            // fields; the outputs then stay unchanged.
            if (numbers.size() < 2)
                return false;
            *width = numbers.at(0);
            *height = numbers.at(1);
            return true;
        }
        // The first record of the model decides, so a later duplicate is not tried.
        return false;
    }
    return false;
}

} // namespace ModelList
