/*
 * Checks the address, then picks the shipped viewer or the one on the search path, and pairs its
 * path with the address in the form that viewer reads.
 */
#include "platform/vncviewer.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace VncViewer {

QString fallbackProgram()
{
    return QStringLiteral("vncviewer");
}

bool isPlainAddress(const QString &address)
{
    static const QRegularExpression plain(QStringLiteral("^([A-Za-z0-9][A-Za-z0-9.-]{0,252}):([0-9]{1,5})$"));
    const QRegularExpressionMatch match = plain.match(address);
    if (!match.hasMatch())
        return false;
    // At most five digits get here, so toInt cannot overflow; 99999 converts and then fails the
    // range.
    const int port = match.captured(2).toInt();
    return port >= 1 && port <= 65535;
}

// Expects a colon, which choose has checked by then: "panel:5901" becomes "panel::5901".
QString tigerVncAddress(const QString &address)
{
    const int colon = address.lastIndexOf(QLatin1Char(':'));
    return address.left(colon) + QLatin1String("::") + address.mid(colon + 1);
}

Command choose(const QString &shipped, const QString &address, bool fallback)
{
    // The address becomes a viewer argument: nothing but host and port.
    if (!isPlainAddress(address)) {
        qWarning() << "VNC viewer: not a host:port address, no viewer started:" << address;
        return {};
    }
    // A relative path is refused, as it would depend on the working directory.
    const QFileInfo info(shipped);
    if (info.isAbsolute() && info.isFile() && info.isExecutable())
        return { info.absoluteFilePath(), { address } };
    if (!fallback)
        return {};
    const QString found = QStandardPaths::findExecutable(fallbackProgram());
    if (found.isEmpty())
        return {};
    return { found, { tigerVncAddress(address) } };
}

} // namespace VncViewer
