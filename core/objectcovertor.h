#pragma once

#include "ostrel_core_export.h"

#include <QObject>

// Copies the properties of another object onto itself, printing both states.
class OSTREL_CORE_EXPORT ObjectCovertor : public QObject
{
public:
    explicit ObjectCovertor(QObject *parent = nullptr);
    virtual bool convert(QObject *source);
};
