#pragma once

#include "ostrel_core_export.h"

#include <QList>
#include <QObject>
#include <QString>

// A node of the tree of text item headers. A path is made of sections
// joined by "::"; the header of a::b is the QObject child of the header of
// a, which owns it. Every header made through getHeader is kept in a
// process-wide registry under its path until it is destroyed. A path of
// more than 1000 sections gets 1000 headers: the last one holds the rest.
class OSTREL_CORE_EXPORT TextHeader : public QObject
{
    Q_OBJECT

public:
    explicit TextHeader(const QString &path);
    ~TextHeader() override;

    // The registered header of path, made (with its missing ancestors) when
    // there is none. With onlyNew set an existing header gives null.
    static TextHeader *getHeader(const QString &path, bool onlyNew = false);
    // The header of name below parent (or at the top without a parent).
    static TextHeader *createHeader(const QString &name, TextHeader *parent);
    static TextHeader *findHeader(const QString &path);
    // Deletes every registered header.
    static void clearHeaders();

    QString path() const;
    QString separator() const { return m_separator; }
    QString name() const;
    TextHeader *parentHeader() const;
    TextHeader *rootHeader() const;
    QList<TextHeader *> childHeaders() const;

private:
    // The first length characters of source, shared with its ancestors.
    TextHeader(const QString &source, int length, uint hash);

    QString m_source;
    int m_length;
    uint m_hash;
    QString m_separator;
};
