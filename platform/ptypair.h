#pragma once

#include "ostrel_platform_export.h"

#include <QString>

// Stand-in for the virtual serial port driver: a pair of ports is two pty
// pairs whose masters a thread joins, so what one side writes the other reads,
// byte for byte (both ends raw from creation: no echo, no line-end changes).
//
// The ports are reached through links named after them in an owner-only
// folder of the user's runtime directory:
//
//   VirtualSerial::createPair("COM30", "COM31");
//   QSerialPort tool; tool.setPortName(VirtualSerial::portPath("COM30"));
//
// A name is one path component (no "/", not "." or "..", no control
// characters). A link left by an earlier run under a name is replaced.
namespace VirtualSerial {

// "$XDG_RUNTIME_DIR/ostrel-ports", made with mode 0700 when missing.
OSTREL_PLATFORM_EXPORT QString portFolder();

OSTREL_PLATFORM_EXPORT bool isValidPortName(const QString &name);

// The path QSerialPort or a tool opens for the port; empty for a bad name.
OSTREL_PLATFORM_EXPORT QString portPath(const QString &name);

// Makes the pair; false when a name is bad, the names are equal, one of them
// belongs to a pair already, or the ptys cannot be made. `error` says why.
OSTREL_PLATFORM_EXPORT bool createPair(const QString &first, const QString &second, QString *error = nullptr);

// Removes the pair one of whose ports has this name; false when there is none.
OSTREL_PLATFORM_EXPORT bool deletePair(const QString &name);

// Removes every pair of this process.
OSTREL_PLATFORM_EXPORT bool deleteAll();

// How often the bridge of the pair holding `name` woke up; -1 without a pair.
// Lets tests see that an idle or half-closed pair does not spin.
OSTREL_PLATFORM_EXPORT qint64 bridgeWakeups(const QString &name);

} // namespace VirtualSerial
