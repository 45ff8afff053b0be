#pragma once

#include "ostrel_plcchannel_export.h"

#include <QString>

class QWidget;

// Starts the PLC download backend program ("Pelcast", or "OrbelnetPLCTool"
// when "Pelcast.ini" in the program folder says so) detached, with the serial
// number as its one argument (none when empty). A running instance is ended
// only after the user confirms: asked to end, forced after a grace, and the
// new one starts only once the old one has exited (the window paints
// meanwhile). The main program's tunnel client is stopped first. True only
// when the program was started.
OSTREL_PLCCHANNEL_EXPORT bool startPlcAssistantBackend(const QString &sn, QWidget *parent = nullptr);

// Where the launcher looks for "Pelcast.ini" and the programs; the folder of
// the running program unless set (tests).
OSTREL_PLCCHANNEL_EXPORT void setPlcAssistantProgramFolder(const QString &folder);
OSTREL_PLCCHANNEL_EXPORT QString plcAssistantProgramFolder();
