#pragma once

#include "ostrel_plcchannel_export.h"

#include <QByteArray>
#include <QString>

// Creates and deletes pairs of joined virtual serial ports (platform/ptypair):
// after createPair("COM30", "COM31") a tool opens portPath("COM30") and what it
// writes the channel reads on portPath("COM31"), and back.
class OSTREL_PLCCHANNEL_EXPORT VirtualPortsManager
{
public:
    static bool createPair(const QString &first, const QString &second);
    static bool createPair(const QByteArray &first, const QByteArray &second);
    static bool deletePair(const QString &name);
    static bool deletePair(const QByteArray &name);
    static bool deleteAll();
    // The path a serial port object opens for the port of this name.
    static QString portPath(const QString &name);
};
