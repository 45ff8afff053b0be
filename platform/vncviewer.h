#pragma once

#include "ostrel_platform_export.h"

#include <QString>
#include <QStringList>

// Which VNC viewer to run for an address: the program that ships in the
// program folder, else TigerVNC's "vncviewer" from the search path. Nothing is
// started here; the caller starts the program with the arguments, never
// through a shell.
namespace VncViewer {

struct Command
{
    QString program;        // absolute path; empty when there is no viewer
    QStringList arguments;
    bool isEmpty() const { return program.isEmpty(); }
};

// TigerVNC's viewer (Debian package tigervnc-viewer), the fallback.
OSTREL_PLATFORM_EXPORT QString fallbackProgram();

// Whether `address` is "host:port" with a host of letters, digits, dots and
// dashes (not beginning with a dash) and a port from 1 to 65535.
OSTREL_PLATFORM_EXPORT bool isPlainAddress(const QString &address);

// TigerVNC's form of "host:port": "host::port" (one colon names a display).
OSTREL_PLATFORM_EXPORT QString tigerVncAddress(const QString &address);

// The viewer for `address`: `shipped` (an absolute path) with the address as
// its one argument when it is an executable file; else, when `fallback` is
// set, "vncviewer" found on the search path with the address in TigerVNC's
// form; else empty. Empty as well, with a warning, when the address is not
// plain.
OSTREL_PLATFORM_EXPORT Command choose(const QString &shipped, const QString &address, bool fallback);

} // namespace VncViewer
