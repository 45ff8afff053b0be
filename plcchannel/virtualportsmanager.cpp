/*
 * Hands pair creation, deletion and path lookup to VirtualSerial. The QString overloads for
 * creating and deleting encode the names as UTF-8 and call the byte overloads, which decode them
 * again.
 */
#include "plcchannel/virtualportsmanager.h"

#include "platform/ptypair.h"

#include <QDebug>

bool VirtualPortsManager::createPair(const QString &first, const QString &second)
{
    return createPair(first.toUtf8(), second.toUtf8());
}

bool VirtualPortsManager::createPair(const QByteArray &first, const QByteArray &second)
{
    QString why;
    if (!VirtualSerial::createPair(QString::fromUtf8(first), QString::fromUtf8(second), &why)) {
        // The reason for a failure goes only to the log; the caller just gets false.
        qWarning() << "VirtualPortsManager::createPair:" << why;
        return false;
    }
    return true;
}

bool VirtualPortsManager::deletePair(const QString &name)
{
    return deletePair(name.toUtf8());
}

bool VirtualPortsManager::deletePair(const QByteArray &name)
{
    return VirtualSerial::deletePair(QString::fromUtf8(name));
}

bool VirtualPortsManager::deleteAll()
{
    return VirtualSerial::deleteAll();
}

QString VirtualPortsManager::portPath(const QString &name)
{
    return VirtualSerial::portPath(name);
}
