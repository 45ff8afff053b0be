#pragma once

#include "ostrel_widgets_export.h"

#include <QCoreApplication>
#include <QString>

class LineEdit;

// Turns a LineEdit into one of the standard form fields by a kind word:
// "username", "password", "phonenumber", "verification", "email",
// "find" or "search".
class OSTREL_WIDGETS_EXPORT LineEditFactory
{
    Q_DECLARE_TR_FUNCTIONS(LineEditFactory)

public:
    static bool decorate(LineEdit *edit, const QString &kind, const QString &placeholder = QString(),
                         const QString &text = QString());
    static LineEdit *create(const QString &kind);
};
