#pragma once

// Helpers of the sign-in tests: the fixture under the program's own names, the
// settings text, and an answerer for the message boxes the sign-in shows.

#include "platform/passwordstore.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"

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

// Puts the program's settings, runtime, working and program folders in the
// test fixture's (tests/support/fixture.h), with the program's own names.
// Call before the settings manager is first used; dir is not used.
inline void isolate(const QTemporaryDir &dir = QTemporaryDir())
{
    Q_UNUSED(dir)
    static const TestSupport::Fixture fixture;
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, fixture.settingsFolder());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fixture.settingsFolder());
}

// The raw text of the settings store, to check that no secret lands there.
inline QByteArray settingsText(const QTemporaryDir &dir = QTemporaryDir())
{
    Q_UNUSED(dir)
    // Flushes the process's shared settings cache to the file first.
    QSettings().sync();
    QByteArray all;
    QDir config(TestSupport::Fixture::instance()->settingsFolder());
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
using ModalAnswerer = TestSupport::BoxCollector;

} // namespace signintest
