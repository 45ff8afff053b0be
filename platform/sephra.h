#pragma once

#include "ostrel_platform_export.h"

#include <QString>

// The panel password transform of firmware above 62032. This build has no
// such transform: the typed text comes back unchanged (see README.md).
namespace Sephra {
OSTREL_PLATFORM_EXPORT QString getData(const QString &typed);
}
