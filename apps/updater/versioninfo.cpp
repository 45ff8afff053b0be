/*
 * A plain record whose fields XmlTool fills by property name.
 */
#include "apps/updater/versioninfo.h"

namespace Updater {

VersionInfo::VersionInfo(QObject *parent)
    : QObject(parent)
{
}

VersionInfo::~VersionInfo() = default;

} // namespace Updater
