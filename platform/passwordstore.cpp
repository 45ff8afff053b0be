/*
 * Turns QtKeychain's asynchronous jobs into plain calls. write(), read() and remove() each build a
 * job for service() and the key, and runJob() waits for it for at most g_timeout milliseconds.
 * Failures are logged and their text handed out through error. The insecure fallback is off in all
 * three, so a missing keyring is an error and not a reason to store the secret unencrypted.
 */
#include "platform/passwordstore.h"

#include <qt5keychain/keychain.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

int g_timeout = 15000;

// Shared by runJob() and the finished handler, so a job that ends after the time-out still writes
// to live memory.
struct JobOutcome
{
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Runs the job on a local event loop; the job deletes itself when it ends,
// also when it ends after the time-out.
JobOutcome runJob(QKeychain::Job *job)
{
    auto outcome = std::make_shared<JobOutcome>();
    QEventLoop loop;
    // The loop is on the stack and gone when a late job finishes; the pointer is null then and
    // quit() is skipped.
    QPointer<QEventLoop> guardedLoop(&loop);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, [outcome, guardedLoop](QKeychain::Job *finished) {
        outcome->done = true;
        outcome->error = finished->error();
        outcome->errorString = finished->errorString();
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            outcome->text = reader->textData();
        if (guardedLoop)
            guardedLoop->quit();
    });
    QTimer::singleShot(g_timeout, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Its quit() would come before exec() and be lost, so the
    // loop would wait out the whole time-out.
    if (!outcome->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The error starts as NoError, so without this a silent keyring would pass for a success.
    if (!outcome->done) {
        outcome->error = QKeychain::OtherError;
        outcome->errorString = QStringLiteral("the keyring did not answer");
    }
    return *outcome;
}

} // namespace

QString PasswordStore::marker()
{
    return QStringLiteral("@keyring:v1");
}

bool PasswordStore::isProtectedValue(const QString &storedValue)
{
    return storedValue == marker();
}

QString PasswordStore::service()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Ostrel") : name;
}

void PasswordStore::setTimeout(int msec)
{
    g_timeout = msec;
}

int PasswordStore::timeout()
{
    return g_timeout;
}

bool PasswordStore::write(const QString &key, const QString &password, QString *error)
{
    auto *job = new QKeychain::WritePasswordJob(service());
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(password);
    const JobOutcome outcome = runJob(job);
    if (outcome.error != QKeychain::NoError) {
        qWarning().noquote() << "PasswordStore::write: The keyring refused the password:" << outcome.errorString;
        if (error)
            *error = outcome.errorString;
        return false;
    }
    return true;
}

bool PasswordStore::read(const QString &key, QString *password, QString *error)
{
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setInsecureFallback(false);
    job->setKey(key);
    const JobOutcome outcome = runJob(job);
    if (outcome.error != QKeychain::NoError) {
        qWarning().noquote() << "PasswordStore::read: No password from the keyring:" << outcome.errorString;
        if (error)
            *error = outcome.errorString;
        return false;
    }
    if (password)
        *password = outcome.text;
    return true;
}

bool PasswordStore::remove(const QString &key, QString *error)
{
    auto *job = new QKeychain::DeletePasswordJob(service());
    job->setInsecureFallback(false);
    job->setKey(key);
    const JobOutcome outcome = runJob(job);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        qWarning().noquote() << "PasswordStore::remove: The keyring refused the removal:" << outcome.errorString;
        if (error)
            *error = outcome.errorString;
        return false;
    }
    return true;
}

QString PasswordStore::decodeLegacy(const QString &storedValue)
{
    if (storedValue.isEmpty())
        return QString();
    // For example "YWJjAHh4" decodes to "abc", a zero byte and "xx", and the result is "abc".
    QByteArray bytes = QByteArray::fromBase64(storedValue.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}
