#pragma once

#include "ostrel_core_export.h"

#include <QString>

#include <memory>

class QSettings;

// The program folder and the INI files shipped in it ("version.ini",
// "LocalNet.ini", "Pelcast.ini"). Tests point it at a folder of their own.
class OSTREL_CORE_EXPORT ProgramFolder
{
public:
    // The application's folder unless redirected.
    static QString path();
    // An empty path goes back to the application's folder.
    static void setPath(const QString &folder);

    static QString filePath(const QString &name);
    // The INI file of that name in the program folder (read-only use).
    static std::unique_ptr<QSettings> ini(const QString &name);
};
