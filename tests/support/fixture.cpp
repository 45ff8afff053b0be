/*
 * Gives a test process its own folders for settings, runtime files, work and the program, and
 * collects log messages. Constructing a Fixture changes process-wide state (environment variables,
 * the current folder, the ProgramFolder path), so it has to come before code that reads these. A
 * LogCapture instead works through Qt's message handler, which it installs for its lifetime.
 */
#include "tests/support/fixture.h"

#include "core/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

namespace TestSupport {

namespace {
Fixture *g_fixture = nullptr;
QMutex g_captureMutex;
LogCapture *g_capture = nullptr;
} // namespace

Fixture::Fixture(const char *applicationName, bool testMode)
{
    g_fixture = this;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
    // A desktop folder of its own, so file dialogs that start there find it on any machine.
    const QString desktop = QDir(m_settings.path()).filePath(QStringLiteral("Desktop"));
    QDir().mkpath(desktop);
    // QStandardPaths looks for this file directly in XDG_CONFIG_HOME, hence its place in the
    // settings folder.
    QFile dirs(QDir(m_settings.path()).filePath(QStringLiteral("user-dirs.dirs")));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DESKTOP_DIR=\"" + QFile::encodeName(desktop) + "\"\n");
    // Qt wants the runtime folder open to its owner alone (0700) and complains about wider rights.
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QDir::setCurrent(m_working.path());
    ProgramFolder::setPath(m_program.path());
    if (testMode) {
        QStandardPaths::setTestModeEnabled(true);
        // Test mode reads no user-dirs.dirs: the desktop is the home's, made
        // here when a fresh machine has none.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    }
    if (applicationName)
        useSettings(applicationName);
}

Fixture::~Fixture()
{
    ProgramFolder::setPath(QString());
    QDir::setCurrent(QDir::tempPath());
    // A later fixture may have taken the pointer, so only its current holder clears it.
    if (g_fixture == this)
        g_fixture = nullptr;
}

Fixture *Fixture::instance()
{
    return g_fixture;
}

QString Fixture::settingsFolder() const { return m_settings.path(); }
QString Fixture::runtimeFolder() const { return m_runtime.path(); }
QString Fixture::workingFolder() const { return m_working.path(); }
QString Fixture::programFolder() const { return m_program.path(); }

void Fixture::writeProgramIni(const QString &name, const QVariantMap &values) const
{
    const QString path = QDir(m_program.path()).filePath(name);
    // QSettings merges into an existing file: after a call with keys a and b, one with only a
    // would keep b. Removing the file first prevents that, and makes an empty map leave no file.
    QFile::remove(path);
    if (values.isEmpty())
        return;
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
    ini.sync();
}

void Fixture::useSettings(const char *applicationName)
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QString::fromUtf8(applicationName));
}

LogCapture::LogCapture()
{
    QMutexLocker locker(&g_captureMutex);
    m_outer = g_capture;
    g_capture = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    QMutexLocker locker(&g_captureMutex);
    qInstallMessageHandler(m_previous);
    g_capture = m_outer;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        // Held while the line is added, so a destructor on another thread waits and the capture
        // stays alive. The previous handler is called after both locks are released, so slow
        // output there blocks no other thread's message.
        QMutexLocker locker(&g_captureMutex);
        if (LogCapture *capture = g_capture) {
            QMutexLocker lines(&capture->m_mutex);
            capture->m_lines.append(message);
            previous = capture->m_previous;
        }
    }
    if (previous)
        previous(type, context, message);
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&m_mutex);
    // A copy made under the lock, so the caller can walk it while other threads go on logging.
    return m_lines;
}

bool LogCapture::contains(const QString &text) const
{
    QMutexLocker locker(&m_mutex);
    for (const QString &line : m_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_mutex);
    m_lines.clear();
}

// A file that can't be opened gives the same empty array as an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace TestSupport
