/*
 * Loads a style sheet file as UTF-8 text for the application and leaves the current sheet alone
 * when the file cannot be opened.
 */
#include "widgets/kit/stylesheet.h"

#include <QApplication>
#include <QDebug>
#include <QFile>

bool applyStyleSheet(QApplication *app, const QString &path, bool append)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "LoginDialog::LoginDialog: failed to read styleSheet file " + path;
        return false;
    }
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QString sheet = QString::fromUtf8(bytes);
    // The line break keeps the old sheet's last line apart from the first new one.
    app->setStyleSheet(append ? app->styleSheet() + QLatin1Char('\n') + sheet : sheet);
    return true;
}
