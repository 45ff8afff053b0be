#pragma once

#include "ostrel_core_export.h"

#include <QString>

// One of the eight kinds of file moved between the PC, the cloud and a panel:
// its key, display name, file dialog filter and default file name.
class OSTREL_CORE_EXPORT FileType
{
public:
    enum Kind {
        Configuration = 0,
        RemoteConfiguration = 1,
        PLC = 2,
        Recipe = 3,
        Alarm = 4,
        History = 5,
        Log = 6,
        Undefined = 7
    };

    explicit FileType(int kind);
    FileType(const QString &typeName, const QString &displayName, const QString &filter,
             const QString &defaultFileName);

    // Fills the four texts for the kind; an invalid kind is logged and changes nothing.
    void setType(int kind);

    QString typeName() const { return m_typeName; }
    void setTypeName(const QString &typeName) { m_typeName = typeName; }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &displayName) { m_displayName = displayName; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    QString defaultFileName() const { return m_defaultFileName; }
    void setDefaultFileName(const QString &defaultFileName) { m_defaultFileName = defaultFileName; }

private:
    QString m_typeName;
    QString m_displayName;
    QString m_filter;
    QString m_defaultFileName;
};
