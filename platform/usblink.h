#pragma once

#include "ostrel_platform_export.h"

#include <QString>

// The panel USB library's calls, backed by a byte transport.
//
// The transport is named by UsbLink::setTransport() or, when that was never
// called, by the environment variable OSTREL_USB_LINK:
//   "tcp:<host>:<port>"  a TCP connection (a panel stand-in on loopback)
//   "<path>"             a character device (a serial port, a pty end)
//   ""                   no panel: nothing ever connects
// Bytes pass unchanged both ways. Every thread that called QuillonUsb_connect
// holds the link until it calls QuillonUsb_disconnect; the transport closes
// when the last holder lets go.
extern "C" {
OSTREL_PLATFORM_EXPORT void QuillonUsb_init();
OSTREL_PLATFORM_EXPORT int QuillonUsb_isconnected();
OSTREL_PLATFORM_EXPORT void QuillonUsb_connect();
OSTREL_PLATFORM_EXPORT void QuillonUsb_disconnect();
OSTREL_PLATFORM_EXPORT void QuillonUsb_clear_outbuffer();
OSTREL_PLATFORM_EXPORT void QuillonUsb_writeRaw(const char *data, int count);
// Waits for the first byte up to the read timeout, then takes what follows
// without a pause, up to count bytes. Returns the number of bytes placed.
OSTREL_PLATFORM_EXPORT int QuillonUsb_readRaw(char *buffer, int count);
}

namespace UsbLink {
OSTREL_PLATFORM_EXPORT void setTransport(const QString &transport);
OSTREL_PLATFORM_EXPORT QString transport();
// How long a read waits for its first byte (3000 ms unless set).
OSTREL_PLATFORM_EXPORT void setReadTimeout(int ms);
OSTREL_PLATFORM_EXPORT int readTimeout();
// Threads that hold the link now.
OSTREL_PLATFORM_EXPORT int holderCount();
}
