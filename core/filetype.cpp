/*
 * Derives the key, display name, dialog filter and default file name of a kind from three tables,
 * or takes all four as given. The kind is checked before the first member is written, so a bad one
 * leaves the earlier texts whole; they are empty when the call comes from the constructor.
 */
#include "core/filetype.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

FileType::FileType(int kind)
{
    setType(kind);
}

FileType::FileType(const QString &typeName, const QString &displayName, const QString &filter,
                   const QString &defaultFileName)
    : m_typeName(typeName)
    , m_displayName(displayName)
    , m_filter(filter)
    , m_defaultFileName(defaultFileName)
{
}

void FileType::setType(int kind)
{
    // The three tables are read with the same index and must keep the order of FileType::Kind.
    static const char *const keys[] = {
        "Configuration", "RemoteConfiguration", "PLC", "Recipe", "Alarm", "History", "Log", "Undefined"
    };
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("FileType", "HMI组态"),
        QT_TRANSLATE_NOOP("FileType", "云组态"),
        QT_TRANSLATE_NOOP("FileType", "PLC程序"),
        QT_TRANSLATE_NOOP("FileType", "配方"),
        QT_TRANSLATE_NOOP("FileType", "报警"),
        QT_TRANSLATE_NOOP("FileType", "历史数据"),
        QT_TRANSLATE_NOOP("FileType", "日志"),
        QT_TRANSLATE_NOOP("FileType", "未定义"),
    };
    // The first suffix in a list also ends the default file name.
    static const QStringList suffixes[] = {
        {QStringLiteral("qxr"), QStringLiteral("vlr"), QStringLiteral("qxz"), QStringLiteral("bin")},
        {QStringLiteral("qxz")},
        {QStringLiteral("zip")},
        {QStringLiteral("csv"), QStringLiteral("bin")},
        {QStringLiteral("csv")},
        {QStringLiteral("csv")},
        {QStringLiteral("zip"), QStringLiteral("csv")},
        {},
    };
    if (kind < 0 || kind >= 8) {
        qWarning() << "FileType::setType: The type is invalid" << kind;
        return;
    }
    m_typeName = QString::fromLatin1(keys[kind]);
    // Translated on each call, so a later language change needs another setType.
    m_displayName = QCoreApplication::translate("FileType", names[kind]);

    const QStringList &kindSuffixes = suffixes[kind];
    QStringList patterns;
    for (const QString &suffix : kindSuffixes)
        patterns.append(QStringLiteral("*.") + suffix);
    if (patterns.isEmpty())
        patterns.append(QStringLiteral("*"));
    // Kind 3 gives the display name followed by (*.csv *.bin), and Recipe.csv below; kind 7 gives
    // (*) and plain Undefined.
    m_filter = m_displayName + QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');

    m_defaultFileName = m_typeName;
    if (!kindSuffixes.isEmpty())
        m_defaultFileName += QLatin1Char('.') + kindSuffixes.first();
}
