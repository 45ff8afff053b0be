#pragma once

#include "ostrel_project_export.h"

#include <QString>

// The file a project's picture path names inside the device's project folder.
// "\" counts as a separator and one leading "/" is dropped; each part of the
// path matches a folder entry without regard to letter case (an exact match
// first). An absolute path, or one with a ".." part, is refused with a
// warning. The result is the absolute path of a regular file (through
// symbolic links, never a FIFO, device or folder) that lies inside the
// project folder, or the empty text.
OSTREL_PROJECT_EXPORT QString resolvePicturePath(const QString &projectFolder, const QString &path);

// The folder that holds the project database of the device with that key, or
// the empty text when the device has no store or no database path.
OSTREL_PROJECT_EXPORT QString projectFolderOf(const QString &deviceKey);
