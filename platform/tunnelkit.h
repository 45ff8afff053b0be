#pragma once

#include "ostrel_platform_export.h"

#include <QString>

// The P2P tunnel kit's calls, backed by a local TCP port forwarder.
//
// One client per process. A mapping binds a listening socket on its local
// address; every connection accepted there is forwarded to the panel with the
// given serial number at the port of the panel-side address. Where a panel is
// reached is read from the configuration file at ClientStart:
//
//   [client]
//   server=tunnel.example.net:7781
//   sysinfo=(Type){0}(DevID){}(MaxPeer){32}
//   [peers]
//   <serial number>=<host the panel is reached at>
//
// Lines starting with "#" or ";" are comments. The forwarder runs on a thread of
// its own; every call returns its result synchronously. Texts are NUL-terminated.
namespace TunnelKit {

enum Result {
    Ok = 0,
    ErrBadArgument = 1,
    ErrNoConfig = 2,
    ErrNotRunning = 3,
    ErrUnknownPeer = 4,
    ErrAddressInUse = 5,
    ErrTableFull = 6,
    ErrNoMapping = 7,
    ErrBufferTooSmall = 8,
};

constexpr int MappingCount = 32;
constexpr int RecordSize = 264;      // MappingAt / LocalMappingQuery record
constexpr int RecordPeerOffset = 0;
constexpr int RecordPanelOffset = 136;
constexpr int RecordLocalOffset = 200;
constexpr int PeerRecordSize = 452;

using EventCallback = int (*)(unsigned int event, const char *text, void *context);

// Where a relative configuration file name is looked up: "VNCTunnel/<name>" and
// then "<name>" in this folder. Defaults to the program folder.
OSTREL_PLATFORM_EXPORT void setConfigDirectory(const QString &dir);
OSTREL_PLATFORM_EXPORT QString resolveConfig(const char *cfgFile);

OSTREL_PLATFORM_EXPORT int SysInfoRead(const char *cfgFile, char *buffer, int size);
// The client's loop runs on a thread of its own; a client still running when
// the application object goes is stopped in its post routines.
OSTREL_PLATFORM_EXPORT int ClientStart(const char *cfgFile, const char *sysInfo, int reserved1, int reserved2);
OSTREL_PLATFORM_EXPORT void ClientStop();
OSTREL_PLATFORM_EXPORT int PeerQuery(const char *peer, char *record);
// ErrBadArgument unless the panel-side address is a host (IPv4, [IPv6] or a
// host name) and a port from 1 to 65535, and the local address an IP and port.
OSTREL_PLATFORM_EXPORT int MappingAdd(const char *reserved, const char *peer, int reserved1, int reserved2,
               const char *panelAddress, const char *localAddress, char *buffer);
OSTREL_PLATFORM_EXPORT int MappingRemove(const char *reserved, const char *peer, int reserved1, int reserved2,
                  const char *panelAddress, const char *localAddress);
OSTREL_PLATFORM_EXPORT int pgTunnelConnectLocalDelete(const char *reserved, const char *localAddress);
OSTREL_PLATFORM_EXPORT int LocalMappingQuery(const char *localAddress, char *record);
OSTREL_PLATFORM_EXPORT int MappingAt(int index, char *record);
OSTREL_PLATFORM_EXPORT int ClientStatus(int reserved, int *status);
OSTREL_PLATFORM_EXPORT int CallbackSet(EventCallback callback);

// The identifier the running client registered under (the DevID field of its
// system information); empty when no client runs.
OSTREL_PLATFORM_EXPORT QString clientDevId();

} // namespace TunnelKit
