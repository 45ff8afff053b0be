/*
 * Reads and edits the list of LAN panels in an ini file, with the address as key and the device
 * name as value. Each call opens its own QSettings, and the two writers sync before they return.
 */
#include "devicetree/localnetfile.h"

#include "core/programfolder.h"

#include <QDebug>
#include <QHostAddress>
#include <QSettings>
#include <QTextCodec>

namespace {
QSettings *openFile(QSettings &settings)
{
    // The codec has to be set before the first key is read or written, so each caller does this
    // right after opening.
    settings.setIniCodec(QTextCodec::codecForName("GB2312"));
    return &settings;
}

// QHostAddress also accepts short forms, even a bare number such as "7", so three dots are
// required as well.
bool isIPv4(const QString &key)
{
    QHostAddress address;
    return address.setAddress(key) && address.protocol() == QAbstractSocket::IPv4Protocol &&
           key.count(QLatin1Char('.')) == 3;
}
} // namespace

QString LocalNetFile::filePath()
{
    return ProgramFolder::filePath(QStringLiteral("LocalNet.ini"));
}

QList<QPair<QString, QString>> LocalNetFile::devices()
{
    QList<QPair<QString, QString>> result;
    QSettings settings(filePath(), QSettings::IniFormat);
    openFile(settings);
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        if (!isIPv4(key)) {
            qWarning().noquote() << "LocalNetFile::devices: the key" << key << "is no IPv4 address, left out";
            continue;
        }
        result.append(qMakePair(key, settings.value(key).toString()));
    }
    return result;
}

void LocalNetFile::setDevice(const QString &ipAddress, const QString &name)
{
    // QSettings takes a slash as a group separator; such an entry would land outside the general
    // section that devices() reads.
    if (ipAddress.isEmpty() || ipAddress.contains(QLatin1Char('/')))
        return;
    QSettings settings(filePath(), QSettings::IniFormat);
    openFile(settings);
    settings.setValue(ipAddress, name);
    settings.sync();
}

void LocalNetFile::removeDevice(const QString &ipAddress)
{
    // An empty key would remove every entry.
    if (ipAddress.isEmpty() || ipAddress.contains(QLatin1Char('/')))
        return;
    QSettings settings(filePath(), QSettings::IniFormat);
    openFile(settings);
    settings.remove(ipAddress);
    settings.sync();
}
