/*
 * Gives the updater's configuration object its constructor and destructor, both empty.
 */
#include "apps/updater/config.h"

namespace Updater {

Config::Config(QObject *parent)
    : QObject(parent)
{
}

Config::~Config() = default;

} // namespace Updater
