#pragma once

#include <QObject>

// Copies the properties of another object onto itself, printing both states.
class ObjectCovertor : public QObject
{
public:
    explicit ObjectCovertor(QObject *parent = nullptr);
    virtual bool convert(QObject *source);
};
