#include "widgets/kit/stylesheet.h"

#include <QApplication>
#include <QDebug>
#include <QFile>

bool applyStyleSheet(QApplication *application, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "LoginDialog::LoginDialog: failed to read styleSheet file " + path;
        return false;
    }
    application->setStyleSheet(QString::fromUtf8(file.readAll()));
    file.close();
    return true;
}
