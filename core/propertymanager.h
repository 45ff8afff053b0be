#pragma once

#include "ostrel_core_export.h"

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <QVariantMap>

#include <memory>

class QMetaObject;
class QObject;
class QSqlField;
class QSqlQuery;
class QSqlRecord;

// Static helpers that copy, compare, convert and fill objects through their
// declared Qt properties, by property name. No instances, no state.
class OSTREL_CORE_EXPORT PropertyManager
{
public:
    // Property filter bits for the walking helpers; 0 keeps all properties.
    enum Filter {
        AllProperties = 0,
        Readable = 1,
        Writable = 2,
        ReadWrite = Readable | Writable
    };

    // Writes a dump of all properties to the debug log; secrets are redacted.
    static bool printProperties(const QObject *object);
    static QSqlRecord toSqlRecord(const QObject *object, int filter = AllProperties);
    static bool copyProperties(QObject *destination, const QObject *source);
    static QString className(const QObject *object);
    static QVariant propertyValue(const QObject *object, const QString &name, int type);

    static bool setProperty(QObject *object, const QString &name, const QVariant &value,
                            bool allowDynamic = false);
    static bool setProperty(QObject *object, const QSqlField &field, bool allowDynamic = false);
    static bool setProperties(QObject *object, const QSqlRecord &record, bool allowDynamic = false);
    static bool setProperties(QObject *object, const QVariantMap &values, bool allowDynamic = false);

    // The columns of one query matched once with the properties of one
    // class, so that its rows are written by position without a QSqlRecord
    // per row. Made from the query's record() after exec.
    class OSTREL_CORE_EXPORT QueryColumns
    {
    public:
        QueryColumns(const QMetaObject *meta, const QSqlRecord &columns);
        ~QueryColumns();
        QueryColumns(const QueryColumns &) = delete;
        QueryColumns &operator=(const QueryColumns &) = delete;

    private:
        friend class PropertyManager;
        struct Data;
        std::unique_ptr<Data> d;
    };
    // The current row of query, as setProperties(object, query.record()) writes it.
    static bool setProperties(QObject *object, const QSqlQuery &query, const QueryColumns &columns,
                              bool allowDynamic = false);
    static bool setProperties(QObject *object, const QVariantHash &values, bool allowDynamic = false);

    static QVariantHash toVariantHash(const QObject *object, int filter = AllProperties);
    static QVariantMap toVariantMap(const QObject *object, int filter = AllProperties);
    static QJsonObject toJsonObject(const QObject *object, int filter = AllProperties);
    static bool isEqual(const QObject *a, const QObject *b);

    // True for property names that hold secrets (password, pwd, token); such
    // values are never written to the log.
    static bool isSecretName(const QString &name);
    static bool isSecretName(const char *name);

private:
    PropertyManager() = delete;
};
