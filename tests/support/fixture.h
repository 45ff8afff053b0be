#pragma once

// The one test fixture: a test program's settings, runtime folder, working
// folder and program folder, all fresh temporary folders of its own, and a
// thread-safe capture of the log.
//
//   static const TestSupport::Fixture fixture;  // a global: it runs before the app
//   ... fixture.programFolder(), fixture.writeProgramIni("version.ini", {...}) ...
//   TestSupport::LogCapture log;  ... log.contains("text") ...

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace TestSupport {

class Fixture
{
public:
    // applicationName names the settings (organisation "OstrelTest"); empty
    // keeps the program's own. testMode also turns on QStandardPaths' test mode.
    explicit Fixture(const char *applicationName = nullptr, bool testMode = true);
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    // The fixture of this program; null before one is made.
    static Fixture *instance();

    // XDG_CONFIG_HOME: where QSettings writes.
    QString settingsFolder() const;
    // XDG_RUNTIME_DIR: account locks and other runtime files.
    QString runtimeFolder() const;
    // The current directory (log files, relative paths).
    QString workingFolder() const;
    // Where ProgramFolder looks for "version.ini" and the other INI files.
    QString programFolder() const;

    // Writes key=value pairs into an INI file of the program folder;
    // an empty map removes the file.
    void writeProgramIni(const QString &name, const QVariantMap &values) const;
    // Points the settings at another application name (call before the settings manager is used).
    static void useSettings(const char *applicationName);

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_runtime;
    QTemporaryDir m_working;
    QTemporaryDir m_program;
};

// Every message logged while it lives, in order; each is passed on to the
// handler installed before. Messages from any thread are taken under a lock.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    LogCapture *m_outer = nullptr;
};

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace TestSupport
