/*
 * Turns the text of an address configuration file into nested records: services, their device
 * models, and the address rows of each model. A small line reader walks the content once from top
 * to bottom, and the parser takes names and counts from it strictly in file order. The position in
 * that reader is the only state, so one read too many or too few shifts everything after it. Short
 * or damaged input gives fewer or emptier records; no error is reported.
 */
#include "addressconfig.h"

#include <QCoreApplication>

namespace {

QString typeWord(int code)
{
    switch (code) {
    case 0: return QStringLiteral("BIT");
    case 1: return QStringLiteral("WORD");
    case 2: return QStringLiteral("DWORD");
    default: return QString();
    }
}

class Lines
{
public:
    explicit Lines(const QByteArray &content)
    {
        // Splitting "a\n" gives "a" and an empty piece. Only one such piece is dropped, so further
        // blank lines at the end still count as lines.
        m_lines = content.split('\n');
        // A final line end closes the last line; it starts no line of its own.
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
    }
    QString next()
    {
        // Past the end the position stays put and a null string comes back, so a truncated file
        // gives empty fields instead of an index out of range.
        if (m_pos >= m_lines.size())
            return QString();
        QByteArray line = m_lines.at(m_pos++);
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    int count()
    {
        // The count line is consumed even when it is not a number; then the block counts as empty.
        // With 12 lines left, a count of 5000 becomes 12.
        bool ok = false;
        const int n = next().toInt(&ok, 10);
        if (!ok || n <= 0)
            return 0;
        return qMin(n, left());
    }
    int left() const { return m_lines.size() - m_pos; }

private:
    QList<QByteArray> m_lines;
    int m_pos = 0;
};

} // namespace

AddressRecord::AddressRecord(const QString &name, int typeCode, const QString &format,
                             const QString &range, const QString &description)
    : name(name), type(typeWord(typeCode)), format(format), range(range), description(description)
{
}

AddressRecord::AddressRecord(const QString &name, int typeCode, const QString &format,
                             const QString &range, const char *sourceDescription)
    : AddressRecord(name, typeCode, format, range,
                    QCoreApplication::translate("QObject", sourceDescription))
{
}

QList<ServiceRecord> parseAddressConfig(const QByteArray &content)
{
    Lines lines(content);
    QList<ServiceRecord> services;
    const int serviceCount = lines.count();
    for (int s = 0; s < serviceCount; ++s) {
        ServiceRecord service;
        service.name = lines.next();
        const int modelCount = lines.count();
        for (int m = 0; m < modelCount; ++m) {
            DeviceModelRecord model;
            model.name = lines.next();
            const int rowCount = lines.count();
            for (int r = 0; r < rowCount; ++r) {
                const QString name = lines.next();
                const QString type = lines.next();
                const QString format = lines.next();
                const QString range = lines.next();
                const QString description = lines.next();
                // A row takes six lines. The sixth is not stored but must be read, or the next row
                // would start one line early.
                lines.next();
                // A type other than BIT or DWORD, an empty one included, is taken as WORD. The
                // description is a QString, so the constructor that stores it untranslated is
                // chosen.
                const int code = type == QLatin1String("BIT") ? 0 : type == QLatin1String("DWORD") ? 2 : 1;
                model.addresses.append(AddressRecord(name, code, format, range, description));
            }
            service.models.append(model);
        }
        services.append(service);
    }
    return services;
}
