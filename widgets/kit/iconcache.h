#pragma once

#include "ostrel_widgets_export.h"

#include <QIcon>

class QString;

// Icons from image files that do not change (resources), each file read
// once: a QIcon made from a file reads and decodes its image, and rows make
// the same few icons again and again. The copies handed out share one icon.
// GUI thread only.
namespace IconCache {

OSTREL_WIDGETS_EXPORT QIcon icon(const QString &path);

} // namespace IconCache
