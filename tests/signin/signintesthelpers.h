#pragma once

// Shared fixture of the sign-in tests: a private settings store and runtime
// folder, and an answerer for the modal message boxes the sign-in shows.

#include "widgets/kit/messagebox.h"
#include "platform/passwordstore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

namespace signintest {

// Call before the settings manager is first used.
inline void isolate(const QTemporaryDir &dir)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
}

// The raw text of the settings store, to check that no secret lands there.
inline QByteArray settingsText(const QTemporaryDir &dir)
{
    // Flushes the process's shared settings cache to the file first.
    QSettings().sync();
    QByteArray all;
    QDir config(dir.filePath(QStringLiteral("config")));
    const QStringList files = config.entryList(QDir::Files) + QStringList();
    for (const QString &sub : config.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir inner(config.filePath(sub));
        for (const QString &f : inner.entryList(QDir::Files)) {
            QFile file(inner.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
    }
    for (const QString &f : files) {
        QFile file(config.filePath(f));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

inline bool keyringAvailable()
{
    static const bool available = [] {
        if (!PasswordStore::write(QStringLiteral("probe"), QStringLiteral("probe")))
            return false;
        PasswordStore::remove(QStringLiteral("probe"));
        return true;
    }();
    return available;
}

// Confirms every modal MessageBox that opens while it lives and keeps its text.
class ModalAnswerer : public QObject
{
public:
    ModalAnswerer()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<MessageBox *>(QApplication::activeModalWidget());
            if (box && box != last) {
                last = box;
                texts.append(box->text());
                box->done(1);
            }
        });
        timer.start();
    }
    QStringList texts;

private:
    QTimer timer;
    QPointer<MessageBox> last;
};

} // namespace signintest
